#include <gtest/gtest.h>

#include <string>

#include "selfupdate/installer_script.h"

namespace kestrow::selfupdate {
namespace {

TEST(RenderInstallerCmd, SixLinesInCodePage866) {
    const std::string example =
        RenderInstallerCmd("C:\\Users\\player\\Launcher.exe", "D:\\Game\\Launcher.exe",
                           "C:\\Users\\player\\Installer.cmd");
    EXPECT_EQ(example,
              "@echo off\r\n"
              "Timeout /t 2 /nobreak >nul\r\n"
              "move /Y \"C:\\Users\\player\\Launcher.exe\" \"D:\\Game\\Launcher.exe\"\r\n"
              "Timeout /t 1 /nobreak >nul\r\n"
              "start \"\" \"D:\\Game\\Launcher.exe\"\r\n"
              "del \"C:\\Users\\player\\Installer.cmd\"\r\n");
    EXPECT_EQ(example.size(), 200u);

    // Cyrillic in code page 866 (И г р о к), a space kept inside the quotes,
    // and a character 866 lacks as its default "?".
    const std::string cyrillic = RenderInstallerCmd(
        "C:\\Users\\Игрок\\L.exe", "D:\\My Game €\\L.exe", "C:\\Users\\Игрок\\Installer.cmd");
    EXPECT_NE(cyrillic.find("move /Y \"C:\\Users\\\x88\xA3\xE0\xAE\xAA\\L.exe\" "
                            "\"D:\\My Game ?\\L.exe\"\r\n"),
              std::string::npos);
    EXPECT_NE(cyrillic.find("del \"C:\\Users\\\x88\xA3\xE0\xAE\xAA\\Installer.cmd\"\r\n"),
              std::string::npos);
}

// cmd expands %...% inside quotes too: "100%" and "%PATH%" in folder names
// are written "100%%" and "%%PATH%%"; & ^ ( ) and blanks stay as they are
// inside the quotes.
TEST(RenderInstallerCmd, PercentSignsAreDoubled) {
    EXPECT_EQ(RenderInstallerCmd("C:\\Users\\a%PATH%b\\L.exe", "D:\\Games 100% & (^x)\\L.exe",
                                 "C:\\Users\\a%PATH%b\\Installer.cmd"),
              "@echo off\r\n"
              "Timeout /t 2 /nobreak >nul\r\n"
              "move /Y \"C:\\Users\\a%%PATH%%b\\L.exe\" \"D:\\Games 100%% & (^x)\\L.exe\"\r\n"
              "Timeout /t 1 /nobreak >nul\r\n"
              "start \"\" \"D:\\Games 100%% & (^x)\\L.exe\"\r\n"
              "del \"C:\\Users\\a%%PATH%%b\\Installer.cmd\"\r\n");
}

}  // namespace
}  // namespace kestrow::selfupdate
