#pragma once

namespace platform {

// Tells a reader of the screen what the program's own controls are: every window a window
// with its caption, the menu's zones and the picture controls the keyboard reaches buttons
// that can be pressed. Called once, when the application object is made.
void installAccessibility();

}  // namespace platform
