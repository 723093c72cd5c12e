// Subclassed components: text, enabling, binding, and what the end of the
// window does.
#include "orva3/windows/Component/Component.h"
#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Font/Font.h"
#include "../../Procedure/tests/ToolkitFixture.h"

using orva3::windows::Component;

namespace {

int ownProcCalls = 0;

// Stands for the procedure a window had before it was subclassed. The answer 31 to WM_USER + 1
// shows that a message really got here, since DefWindowProcA would answer 0.
LRESULT CALLBACK ownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ++ownProcCalls;
    if (message == WM_USER + 1) return 31;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Adds nothing, so the tests meet Component's own behaviour, including the processDestroy that
// Control overrides.
struct Plain : Component {};

struct ComponentTest : toolkit::Fixture {
    // Tests call this repeatedly in one process. A repeated RegisterClassA fails, but the class
    // from the first call stays registered, so the result is not checked.
    HWND makeOwn(const char* text) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = ownProc;
        wc.lpszClassName = "OwnProc";
        RegisterClassA(&wc);
        return CreateWindowExA(0, "OwnProc", text, WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                               nullptr);
    }
    // Empties the whole queue instead of stopping at WM_QUIT. Taking the quit message out also
    // keeps it from being seen by a later call or test.
    static bool quitPending() {
        MSG msg;
        bool found = false;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) found = true;
            else DispatchMessageA(&msg);
        }
        return found;
    }
};

TEST_F(ComponentTest, TextIsReadWholeAndWrittenThroughWmSetText) {
    Plain component;
    // Declared after the component and therefore destroyed before it. The order matters because
    // the window's user data holds the component's bare address.
    toolkit::Closer closer;
    component.attach(makeOwn("日本"));
    // The ANSI messages count bytes, not characters: two characters of two bytes each make 4.
    EXPECT_EQ(component.getTextLength(), 4);
    EXPECT_EQ(component.getText(), "日本");
    component.setText("");
    EXPECT_EQ(component.getText(), "");
    EXPECT_EQ(component.getTextLength(), 0);
    component.setText("abc");
    EXPECT_EQ(component.getText(), "abc");
    EXPECT_EQ(component.getTextLength(), 3);
}

TEST_F(ComponentTest, AWindowlessComponentAnswersEmptyText) {
    Plain component;
    EXPECT_EQ(component.getHwnd(), nullptr);
    // A message to a null handle answers 0, so getText allocates one byte, copies nothing and
    // builds an empty string.
    EXPECT_EQ(component.getText(), "");
}

TEST_F(ComponentTest, AttachTwiceKeepsTheFirstProcedureAndUnhandledMessagesEndThere) {
    Plain component;
    toolkit::Closer closer;
    HWND window = makeOwn("x");
    component.attach(window);
    component.attach(window);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&Component::componentProcedure));
    // Creating and subclassing the window already sent messages through ownProc, so the count
    // restarts just before the one being measured.
    ownProcCalls = 0;
    EXPECT_EQ(SendMessageA(window, WM_USER + 1, 0, 0), 31);
    EXPECT_EQ(ownProcCalls, 1);  // once: no loop through a saved componentProcedure
}

TEST_F(ComponentTest, EnableAnswersWhetherTheWindowWasDisabledBefore) {
    Plain component;
    toolkit::Closer closer;
    component.attach(makeOwn("x"));
    // The answer describes the state before the call: the new window was enabled, hence false, and
    // the second call finds it disabled, hence true.
    EXPECT_FALSE(component.enable(false));
    EXPECT_FALSE(IsWindowEnabled(component.getHwnd()));
    EXPECT_TRUE(component.enable(true));
    EXPECT_TRUE(IsWindowEnabled(component.getHwnd()));
}

TEST_F(ComponentTest, SetFontGivesTheWindowTheFontsHandle) {
    // Declared before the button so that it is destroyed after it: WM_SETFONT hands over only the
    // handle, and the control goes on using it.
    orva3::windows::Font font;
    ASSERT_NE(font.create(12, "ＭＳ ゴシック", 0, 0, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0), nullptr);
    HWND host = toolkit::makeHost();
    orva3::windows::Button button;
    toolkit::Closer closer;
    button.create(host, 5, "OK", 0, 0, 50, 20);
    button.setFont(font, false);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(button.getHwnd(), WM_GETFONT, 0, 0)), font.getHandle());
    EXPECT_EQ(button.getParent(), host);
}

TEST_F(ComponentTest, DestroyingAPlainComponentsWindowPostsQuitButAControlsDoesNot) {
    HWND host = toolkit::makeHost();
    orva3::windows::Button button;
    button.create(host, 5, "OK", 0, 0, 50, 20);
    DestroyWindow(button.getHwnd());
    // This check also drains the queue, so the quit found further down can only come from the
    // plain component's window.
    EXPECT_FALSE(quitPending());

    Plain component;
    component.attach(makeOwn("x"));
    DestroyWindow(component.getHwnd());
    EXPECT_TRUE(quitPending());
}

// Here the class itself names componentProcedure, so attach is not involved. The object travels in
// the creation parameter and is bound when WM_CREATE arrives.
TEST_F(ComponentTest, CreationThroughComponentProcedureBindsAtWmCreate) {
    struct Creating : Component {
        HWND created = nullptr;
        int processCreate(HWND w) override {
            created = w;
            return 0;
        }
    } object;
    toolkit::Closer closer;
    WNDCLASSA wc{};
    wc.lpfnWndProc = &Component::componentProcedure;
    wc.lpszClassName = "ComponentClass";
    RegisterClassA(&wc);
    // The cast to Component* matters because componentProcedure reads the void pointer back as
    // that type.
    HWND window = CreateWindowExA(0, "ComponentClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  static_cast<Component*>(&object));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(object.created, window);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(static_cast<Component*>(&object)));
    // No object: plain default behaviour.
    HWND bare = CreateWindowExA(0, "ComponentClass", "bare", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(toolkit::heard().size(), 0u);
}

}  // namespace
