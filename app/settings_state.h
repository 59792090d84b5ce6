// State of the Settings window (app/settings_window.cpp) that lives as long as the Editor.
#pragma once
#include <map>
#include <string>

struct SettingsWindowState {
    // What the window found on disk for a path it shows: whether it exists and, for the cc65
    // folder, the warning about missing tools. Files come and go outside the program, so an answer
    // is looked up again a second after it was taken.
    struct Seen {
        bool exists = false;
        std::string toolWarning;
        bool toolsChecked = false;  // toolWarning is taken on the first look that wants it
        double time = -100.0;  // ImGui::GetTime() when it was looked up
    };
    std::map<std::string, Seen> seen;  // by path; emptied when it grows past a few typed paths
};
