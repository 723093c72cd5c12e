#pragma once
// The program's three icons, loaded by the main initialisation from
// "../res/zeb1.ico" to "../res/zeb3.ico" (relative to the bin folder); an
// icon that could not be loaded holds no handle.
namespace orva3::windows {
class Image;
}

extern orva3::windows::Image iconMain;         // sheet, help page, dialogs
extern orva3::windows::Image iconTrayRunning;  // tray while the server runs
extern orva3::windows::Image iconTrayStopped;  // tray while it is stopped
