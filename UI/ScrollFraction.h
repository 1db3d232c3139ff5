#pragma once

namespace velora {

// How far a grid has scrolled, handed to its parallax background: the vertical content offset
// over the content height; 0 while there is no content height to divide by.
inline double scrollFraction(double offsetY, double contentHeight)
{
    return contentHeight > 0 ? offsetY / contentHeight : 0;
}

} // namespace velora
