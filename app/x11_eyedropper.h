// The screen eyedropper's X11 side: pointer, 11x11 screen grab and global button/key state.
#pragma once

// Installs the X11 screen access for ui::eyedropperFrame when GLFW runs on an X display; without
// one (Wayland) nothing is installed and picking from the screen stays disabled. Call after the
// main window exists; calling again is harmless.
bool installX11Eyedropper();
