// State of the Sounds window: preview playback and its settings. None of it is saved or undone;
// the sound list itself is document data. The window lives in editor/panels_sounds.cpp.
#pragma once

struct SoundsState {
    int playingSound = -1;     // the sound whose preview plays, -1 none
    float soundVolume = 0.8f;  // preview volume 0-1
    bool loopMusic = true;     // music previews loop; effects never do
    int previewRow = -1;       // the row whose "Pick the preview file" dialog is open
};
