// The app tests drive real widgets, which need one QApplication for the whole test process.
// It is made before the first test runs and lives until the process ends. Settings the program
// keeps (the progress window's position) go to the test process's own temporary folder. The
// widgets draw on Qt's offscreen platform unless the caller chose another, also when the test
// program is run by hand rather than by ctest. The application speaks Simplified Chinese, as the
// program's does, whatever the locale the tests run under.

#include "app/QuilloApp.h"

#include <cstdlib>
#include <memory>

#include <QApplication>

#include <gtest/gtest.h>

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_app";
        static char *argv[] = {name, nullptr};
        if (const char *tmp = std::getenv("TMPDIR"))
            setenv("XDG_CONFIG_HOME", tmp, 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        m_app = CQuilloApp::MakeApplication(argc, argv); // speaking Chinese as the program does
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] ::testing::Environment *const g_qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace
