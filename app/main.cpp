// Process entry: the run log, the window, one Editor, the frame loop, and shutdown in order.
#include <cstdlib>

#include "app/editor.h"
#include "app/platform.h"
#include "app/shell_app.h"
#include "editor/import_parts.h"

int main(int argc, char** argv) {
    const std::string dir = platform::exeDir();
    shell::startLog(dir, "0.52");  // also installs the crash handlers
    shell::App app;
    shell::StartOptions options;
    options.closeOnSignals = true;  // SIGTERM and SIGINT close like the window's close button
    if (!shell::startUp(app, dir, options)) return 1;
    {
        Editor editor(app.window);
        shell::attach(app, editor, platform::commandLinePaths(argc, argv));
        while (shell::runPass(app, editor)) {
        }
        shell::detach(app);
    }  // the Editor goes before the GUI context and the window
    shell::finish(app);
    // An Import job the quit did not wait for may still read the program's tables: end without
    // the static destructors pulling them from under it (everything is saved and the log closed).
    if (importJobsRunning().load() > 0) std::_Exit(0);
    return 0;
}
