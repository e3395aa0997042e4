// The window register: registration, the active window and the modal stack.
#include <gtest/gtest.h>

#include "ui/gtk/window.h"
#include "ui/gtk/window_manager.h"

using namespace wqz_nimbrel;

TEST(WindowManager, ModalStackDecidesWhoGetsEvents) {
    WindowManager wm;
    WindowLinks links;
    links.windows = &wm;
    Window main(links), dialog(links), inner(links);
    wm.RegisterWindow(&main);
    // Registering the same window twice leaves one entry, and the first window registered becomes
    // the active one.
    wm.RegisterWindow(&main);
    EXPECT_EQ(wm.GetWindows().size(), 1u);
    EXPECT_EQ(wm.GetActiveWindow(), &main);
    EXPECT_TRUE(wm.ShouldReceiveEvents(&main));
    EXPECT_FALSE(wm.ShouldReceiveEvents(nullptr));

    // Making a window modal pushes it on the manager's modal stack through links, so it becomes
    // both the top modal window and the active window.
    dialog.SetModal(true);
    EXPECT_EQ(wm.GetTopModalWindow(), &dialog);
    EXPECT_EQ(wm.GetActiveWindow(), &dialog);
    EXPECT_FALSE(wm.ShouldReceiveEvents(&main));
    EXPECT_TRUE(wm.ShouldReceiveEvents(&dialog));
    inner.SetModal(true);
    // Only the top of the modal stack receives events, even over another modal window beneath it.
    EXPECT_FALSE(wm.ShouldReceiveEvents(&dialog));
    inner.SetModal(false);
    EXPECT_EQ(wm.GetActiveWindow(), &dialog);
    EXPECT_TRUE(wm.ShouldReceiveEvents(&dialog));
    inner.Close();
    dialog.Close();  // leaves the modal stack and the register
    EXPECT_EQ(wm.GetTopModalWindow(), nullptr);
    EXPECT_TRUE(wm.ShouldReceiveEvents(&main));
    EXPECT_EQ(wm.GetActiveWindow(), &main);

    // Closing the last window leaves neither an active window nor any registered ones.
    main.Close();
    EXPECT_EQ(wm.GetActiveWindow(), nullptr);
    EXPECT_TRUE(wm.GetWindows().empty());
    wm.PopModalWindow();  // an empty stack: nothing happens
}
