/*
 * Gives the program's shared icons their single definitions; the header only declares them.
 */
#include "ProgramIcons.h"

#include "orva3/windows/Image/Image.h"

orva3::windows::Image iconMain;
orva3::windows::Image iconTrayRunning;
orva3::windows::Image iconTrayStopped;
