// The real editor with the HUD / UI Boxes window open, shared by the HUD window's tests.
#pragma once

#include <string>
#include <vector>

#include "app/dialogs.h"
#include "gui_fixture.h"

class HudFixture : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (!startLogged()) return;
        editor->showHudMaker = true;
        frames(3);
    }
    void TearDown() override {
        dialogs::setResponderForTests({});
        GuiFixture::TearDown();
    }
    // Clicks an item of the window by its logged key.
    void clickItem(const std::string& key) {
        const ImVec2 c = centre("HudMaker/" + key);
        click(c.x, c.y);
        frames(2);
    }
    std::vector<nes::Hud>& huds() { return editor->doc.state.huds; }
};
