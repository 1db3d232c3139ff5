#pragma once

#include "GridViewModel.h"

#include <concepts>
#include <memory>
#include <vector>

namespace velora {

// One section of a sectioned screen: its items in display order, each a grid element.
template<class S>
concept SectionElementViewModel = requires(const S& section) {
    typename S::Element;
    { section.items() } -> std::convertible_to<std::vector<std::shared_ptr<typename S::Element>>>;
} && std::derived_from<typename S::Element, GridElementViewModel>;

// A sectioned screen's view model names its section type.
template<class VM>
concept SectionViewModel = requires { typename VM::Section; } && SectionElementViewModel<typename VM::Section>;

} // namespace velora
