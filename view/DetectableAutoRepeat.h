#pragma once
// A held key on X11: the server repeats it as a release followed by a press, and the
// pair reaches the program as two events that only a race tells apart from a real
// release and a new press. XKB can be asked to send the repeated presses alone.

/// @brief Asks the X server, through XKB on the application's own connection, to send
/// no release while a key is held (detectable auto-repeat). Does nothing and returns
/// false on a platform other than X11 or a server without XKB; true once the server
/// confirmed the flag.
bool RequestDetectableAutoRepeat();
