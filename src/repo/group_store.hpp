#pragma once

// The group store: <root>/.kestl/groups.json.
namespace kestl::repo {}  // namespace kestl::repo
