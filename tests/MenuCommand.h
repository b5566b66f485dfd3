#pragma once

// GoogleTest comes before the toolkit's headers: the X11 macros they bring (None, Bool) clash
// with it.
#include <gtest/gtest.h>

#include <FL/Fl_Menu_Bar.H>

// Runs the command of the menu item at path, as choosing it does; the test fails when the menu
// has no such item.
inline void runCommandOf(Fl_Menu_Bar& menu, const char* path) {
    const Fl_Menu_Item* item = menu.find_item(path);
    ASSERT_NE(item, nullptr) << path;
    item->do_callback(&menu, item->user_data());
}
