// A window-less Editor over a GUI context, with a temporary folder as its executable folder and
// the file dialogs answered by the test: each request is recorded, and answered with the next
// queued answer (none left, or an empty one: the user cancelled).
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/applog.h"
#include "app/dialogs.h"
#include "app/editor.h"
#include "tests/app/ui_test_context.h"
#include "tests/temp_dir.h"

struct ShellTest : ::testing::Test {
    UiTestContext ui;
    TempDir temp;
    const std::filesystem::path dir = temp.path;
    std::unique_ptr<Editor> ed;
    std::vector<dialogs::Request> asked;
    std::deque<std::vector<std::string>> answers;

    void SetUp() override {
        ASSERT_TRUE(temp.ok());
        ed = std::make_unique<Editor>(nullptr);
        ed->exeDir = dir.string();
        answerFromQueue();
    }
    // The dialogs record each request and take the next queued answer.
    void answerFromQueue() {
        dialogs::setResponderForTests([this](const dialogs::Request& r) {
            asked.push_back(r);
            if (answers.empty()) return std::vector<std::string>();
            std::vector<std::string> a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    void TearDown() override {
        dialogs::setResponderForTests({});
        ed.reset();
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    void writeBytes(const std::string& name, const std::vector<unsigned char>& bytes) const { ::writeBytes(dir / name, bytes); }
    std::string readText(const std::string& name) const { return readAll(dir / name); }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
    // The run log's lines since the test began that start with prefix (time stamps cut off).
    static std::vector<std::string> logLines(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& l : applog::recentLines()) {
            const size_t at = l.find("  ");
            const std::string text = at == std::string::npos ? l : l.substr(at + 2);
            if (text.compare(0, prefix.size(), prefix) == 0) out.push_back(text);
        }
        return out;
    }
};

// A picture of one colour.
inline nes::Image solid(int w, int h, uint32_t rgba) {
    nes::Image img;
    img.width = w;
    img.height = h;
    img.pixels.assign((size_t)w * h, rgba);
    return img;
}
