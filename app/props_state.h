// State of the Properties window: which flags painting sets or clears, and the text of a flag's
// name while its field is being edited (the document takes it when the field is left). Settings
// of the session, not saved.
#pragma once
#include <cstdint>
#include <string>

struct PropsState {
    uint8_t propPaintMask = 0x01;
    std::string propNameEdit[8];
};
