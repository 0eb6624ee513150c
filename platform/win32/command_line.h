// The music named on the program's command line, handed to the audio front end.
#pragma once

void win32_name_music_from_command_line();
