#pragma once

// A helper for visiting std::variant values with one lambda per alternative.
namespace kestl {

// Builds one visitor from several lambdas for std::visit.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace kestl
