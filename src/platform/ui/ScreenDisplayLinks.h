#pragma once

// Display links that follow the screens: once installed, `DisplayLink::createWithActiveDisplays` makes a link
// ticking at the primary screen's refresh rate as it is when the link is made (60 Hz when unknown).

namespace quill {

// Main thread, after the application object exists.
void installScreenDisplayLinks();

} // namespace quill
