#pragma once
namespace kestl::repo { struct Repo {}; }
