// Libraries opened on first use: the helpers report what is missing, every
// table the engine calls through resolves completely against the installed
// libraries, and the executable itself links none of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gio_library.h"
#include "platform/gtk_library.h"
#include "platform/shared_library.h"
#include "tests/support/test_paths.h"

namespace {

TEST(SharedLibrary, MissingLibraryAndFunctionAreReportedByName) {
    std::string reason;
    EXPECT_EQ(OpenSharedLibrary("libqorvel-no-such-library.so.0", &reason), nullptr);
    EXPECT_NE(reason.find("libqorvel-no-such-library.so.0"), std::string::npos) << reason;

    void* libc = OpenSharedLibrary("libc.so.6", &reason);
    ASSERT_NE(libc, nullptr) << reason;
    decltype(&std::strlen) length = nullptr;
    ASSERT_TRUE(FindLibraryFunction(libc, "strlen", &length, &reason));
    EXPECT_EQ(length("four"), 4u);

    reason.clear();
    EXPECT_FALSE(FindLibraryFunction(libc, "qorvel_no_such_function", &length, &reason));
    EXPECT_EQ(length, nullptr);
    EXPECT_NE(reason.find("qorvel_no_such_function"), std::string::npos);
    EXPECT_EQ(FindLibrarySymbol(nullptr, "strlen"), nullptr);
}

// A name misspelt in a table, or one the installed version no longer has,
// would only show the first time a player opens a dialog or the tray item.
TEST(SharedLibrary, DialogAndTrayTablesResolveEveryFunction) {
    const GtkFunctions* gtk = GtkLibrary();
    ASSERT_NE(gtk, nullptr);
    EXPECT_EQ(GtkLibrary(), gtk) << "opened once";
#define QORVEL_EXPECT_FOUND(name) EXPECT_NE(gtk->name, nullptr) << #name;
    QORVEL_GTK_FUNCTIONS(QORVEL_EXPECT_FOUND)
#undef QORVEL_EXPECT_FOUND
    // The same function as the one linked into this test program.
    EXPECT_EQ(gtk->gtk_init_check, &::gtk_init_check);

    std::string reason;
    const GioFunctions* gio = GioLibrary(&reason);
    ASSERT_NE(gio, nullptr) << reason;
#define QORVEL_EXPECT_FOUND(name) EXPECT_NE(gio->name, nullptr) << #name;
    QORVEL_GIO_FUNCTIONS(QORVEL_EXPECT_FOUND)
#undef QORVEL_EXPECT_FOUND
    EXPECT_EQ(gio->g_dbus_connection_call_sync, &::g_dbus_connection_call_sync);
}

// Start-up maps only what every game needs: the dialog, tray and movie
// libraries are opened when first used.
TEST(SharedLibrary, ExecutableDoesNotLinkTheLibrariesOpenedOnFirstUse) {
    const std::string command = "LC_ALL=C readelf -d '" + (BinaryDir() / "qorvel").string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string needed;
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
        if (std::strstr(line, "(NEEDED)")) needed += line;
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_NE(needed.find("libSDL2"), std::string::npos) << needed;
    for (const char* name : {"libgtk-3", "libgdk-3", "libgio-2.0", "libgobject-2.0", "libavformat", "libavcodec",
                             "libavutil", "libswscale", "libswresample"})
        EXPECT_EQ(needed.find(name), std::string::npos) << name << " is linked:\n" << needed;
}

}  // namespace
