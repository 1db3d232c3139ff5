#pragma once

#include "kit/ViewController.h"

#include <memory>

namespace velora {

class WebViewModelProtocol;

// The web engine lives in a library of its own, loaded when the first page is made, so a run
// that shows no page never maps it.
inline constexpr char webEngineLibrary[] = "libvelora_web_engine.so";
inline constexpr char webViewControllerMakerName[] = "velora_make_web_view_controller";

// What the web engine library exports under `webViewControllerMakerName`.
using WebViewControllerMaker = kit::ViewController* (*)(std::shared_ptr<WebViewModelProtocol> viewModel);

// The screen of a page of `viewModel`: a WebViewController, or when the web engine cannot be
// loaded a screen saying the page cannot be shown. The library is loaded once.
std::shared_ptr<kit::ViewController> makeWebViewController(std::shared_ptr<WebViewModelProtocol> viewModel);

// Loads `fileName` from the folder of the library holding this function (never a search path)
// and returns its maker; none, after one console line naming the file, when that fails.
WebViewControllerMaker loadWebViewControllerMaker(const char* fileName);

// Stands in for a page that cannot be shown; Escape cancels as on a page.
std::shared_ptr<kit::ViewController> makeUnavailableWebPage(std::shared_ptr<WebViewModelProtocol> viewModel);

} // namespace velora
