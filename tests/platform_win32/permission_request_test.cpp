// WebView2's permission requests under the shared rules, with stand-ins for
// the event's arguments and deferral (no WebView2 runtime runs here).
#include "permission_requests.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "support/message_window.hpp"
#include "win32_test_support.hpp"

namespace {

using platform::MediaPermissions;
using platform::win32::MessageWindow;

// Counts completions so a test can tell when a postponed request was finished. It is a member of
// the fake arguments, so Release only counts and never deletes.
class FakeDeferral final : public ICoreWebView2Deferral {
 public:
  // Follows the COM rule: a successful query adds a reference for the caller, and a failed one
  // clears the output pointer.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2Deferral)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }  // lives in the test
  HRESULT STDMETHODCALLTYPE Complete() override {
    ++completed;
    return S_OK;
  }
  std::atomic<ULONG> references{1};
  int completed = 0;
};

// The newest arguments interface the backend asks for; the test reads back
// what the handler set.
class FakeArgs final : public ICoreWebView2PermissionRequestedEventArgs3 {
 public:
  // The address and kind are fixed for the life of the object; everything else starts at a value
  // the handler is expected to change or leave alone.
  FakeArgs(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind) : uri_(std::move(uri)), kind_(kind) {}

  // Each numbered interface extends the one before, so one pointer serves the old and the new
  // identifiers alike.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2PermissionRequestedEventArgs) ||
        IsEqualIID(riid, IID_ICoreWebView2PermissionRequestedEventArgs2) ||
        IsEqualIID(riid, IID_ICoreWebView2PermissionRequestedEventArgs3)) {
      *out = static_cast<ICoreWebView2PermissionRequestedEventArgs3*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  // Never deletes, since the tests keep these objects on the stack. A count back at 1 shows that
  // every reference taken by the handler was given back.
  ULONG STDMETHODCALLTYPE Release() override { return --references; }

  // The caller frees the string with CoTaskMemFree, so it needs a fresh copy from the matching
  // allocator. The size includes the terminator: the 31 characters of kPage take (31 + 1) * 2 = 64
  // bytes.
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    const size_t bytes = (uri_.size() + 1) * sizeof(wchar_t);
    *uri = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    memcpy(*uri, uri_.c_str(), bytes);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override {
    *state = state_;
    return S_OK;
  }
  // Only stores the decision; state() hands it to the test.
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override {
    state_ = state;
    return S_OK;
  }
  // The reference added here belongs to the caller, which must release it. The counter tells a
  // request answered at once (0) from one that was postponed (1).
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    ++deferrals_taken;
    deferral_.AddRef();
    *deferral = &deferral_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
    *value = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL* value) override {
    *value = saves_in_profile;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL value) override {
    saves_in_profile = value;
    return S_OK;
  }

  COREWEBVIEW2_PERMISSION_STATE state() const { return state_; }
  int completed() const { return deferral_.completed; }

  std::atomic<ULONG> references{1};
  BOOL handled = FALSE;
  // Starting at TRUE means that a FALSE seen later was written by the handler.
  BOOL saves_in_profile = TRUE;  // WebView2's default
  int deferrals_taken = 0;

 private:
  std::wstring uri_;
  COREWEBVIEW2_PERMISSION_KIND kind_;
  // DEFAULT differs from both ALLOW and DENY, so a test can see that a request is still
  // unanswered.
  COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  // Lives inside the arguments, so the arguments must outlast any use of the deferral.
  FakeDeferral deferral_;
};

// The same address the fixture gives to MediaPermissions, so requests from it count as the
// program's own page.
constexpr const wchar_t* kPage = L"https://parlora.example/parlora";

// Copies text, terminator included, into memory the receiver must free with CoTaskMemFree, as COM
// string results require.
wchar_t* task_copy(const std::wstring& text) {
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* out = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  memcpy(out, text.c_str(), bytes);
  return out;
}

// The frame a screen capture comes from.
class FakeFrameInfo final : public ICoreWebView2FrameInfo2 {
 public:
  FakeFrameInfo(std::wstring source, COREWEBVIEW2_FRAME_KIND kind) : source_(std::move(source)), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2FrameInfo) ||
        IsEqualIID(riid, IID_ICoreWebView2FrameInfo2)) {
      *out = static_cast<ICoreWebView2FrameInfo2*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) override {
    *value = task_copy(L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
    *value = task_copy(source_);
    return S_OK;
  }
  // A null parent with S_OK reports that the frame has none, even for the cases that use an IFRAME
  // kind.
  HRESULT STDMETHODCALLTYPE get_ParentFrameInfo(ICoreWebView2FrameInfo** info) override {
    *info = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_FrameId(UINT32* id) override {
    *id = 1;
    return S_OK;
  }
  // Reports the kind given by the test, which is how a case poses as the main frame, an inner
  // frame or an unknown one.
  HRESULT STDMETHODCALLTYPE get_FrameKind(COREWEBVIEW2_FRAME_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }
  std::atomic<ULONG> references{1};

 private:
  std::wstring source_;
  COREWEBVIEW2_FRAME_KIND kind_;
};

// Screen capture is decided through a cancel flag instead of a permission state. Not cancelling
// lets it go ahead, so the tests also have to see whether the flag was written at all.
class FakeScreenArgs final : public ICoreWebView2ScreenCaptureStartingEventArgs {
 public:
  FakeScreenArgs(std::wstring source, COREWEBVIEW2_FRAME_KIND kind) : frame_(std::move(source), kind) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2ScreenCaptureStartingEventArgs)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
    *value = cancel;
    return S_OK;
  }
  // Counts writes as well as storing the value, because writing FALSE leaves the flag looking
  // untouched.
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    ++cancel_set;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL) override { return S_OK; }
  // Hands out the embedded frame with a reference for the caller; the frame lives exactly as long
  // as these arguments.
  HRESULT STDMETHODCALLTYPE get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo** value) override {
    frame_.AddRef();
    *value = &frame_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    ++deferrals_taken;
    deferral_.AddRef();
    *deferral = &deferral_;
    return S_OK;
  }
  int completed() const { return deferral_.completed; }

  std::atomic<ULONG> references{1};
  BOOL cancel = FALSE;
  // Stays 0 while a question is open and becomes 1 once the answer is written, whichever answer it
  // is.
  int cancel_set = 0;
  int deferrals_taken = 0;

 private:
  FakeFrameInfo frame_;
  FakeDeferral deferral_;
};

// Gives each test its own task window and permission rules. Work the rules post goes through the
// window to the test's thread, so a delayed answer arrives only while that thread dispatches
// messages.
class PermissionRequests : public testing::Test {
 protected:
  // Also called from inside a test to start over: both members are replaced, and the rules' kept
  // answers go with the old object.
  void SetUp() override {
    auto tasks = MessageWindow::create();
    ASSERT_TRUE(tasks);
    tasks_ = std::move(*tasks);
    // The lambda looks up tasks_ when a task is posted, so the window has to exist by then; that
    // is why it is created first.
    permissions_.emplace("https://parlora.example/parlora",
                         [this](std::function<void()> task) { tasks_->post(std::move(task)); });
  }

  // Declared before the rules and therefore destroyed after them, so the window they post to
  // outlives them.
  std::unique_ptr<MessageWindow> tasks_;
  std::optional<MediaPermissions> permissions_;
};

// Of these cases only the microphone asked for by the page itself is allowed. The same address
// inside a frame is denied, which shows that the origin alone is not enough.
TEST_F(PermissionRequests, DecidedAtOnceAndNeverSavedInTheProfile) {
  struct Case {
    const char* name;
    const wchar_t* uri;
    COREWEBVIEW2_PERMISSION_KIND kind;
    bool from_frame;
    COREWEBVIEW2_PERMISSION_STATE expected;
  };
  const Case cases[] = {
      {"microphone of the page", kPage, COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, false,
       COREWEBVIEW2_PERMISSION_STATE_ALLOW},
      {"microphone of a same-origin frame", kPage, COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, true,
       COREWEBVIEW2_PERMISSION_STATE_DENY},
      {"microphone of another origin", L"https://elsewhere.example/", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE,
       false, COREWEBVIEW2_PERMISSION_STATE_DENY},
      {"camera of a frame", kPage, COREWEBVIEW2_PERMISSION_KIND_CAMERA, true, COREWEBVIEW2_PERMISSION_STATE_DENY},
      {"location", kPage, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, false, COREWEBVIEW2_PERMISSION_STATE_DENY},
      {"notifications", kPage, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, false,
       COREWEBVIEW2_PERMISSION_STATE_DENY},
      {"clipboard", kPage, COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, false, COREWEBVIEW2_PERMISSION_STATE_DENY},
      {"unknown", kPage, COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION, false,
       COREWEBVIEW2_PERMISSION_STATE_DENY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeArgs args(c.uri, c.kind);
    platform::win32::answer_permission_request(&args, c.from_frame, *permissions_);
    EXPECT_EQ(args.state(), c.expected);
    EXPECT_EQ(args.saves_in_profile, FALSE);
    // No deferral means the state was already final when the call returned.
    EXPECT_EQ(args.deferrals_taken, 0);
    // A frame's request stops at the frame.
    EXPECT_EQ(args.handled, c.from_frame ? TRUE : FALSE);
    EXPECT_EQ(args.references.load(), 1u);  // nothing kept
  }
}

TEST_F(PermissionRequests, CameraWaitsForTheQuestionThroughADeferralAndTheAnswerIsKept) {
  // Both answers are tried, so a refusal is shown to be kept just as a consent is.
  for (int button : {IDNO, IDYES}) {
    SCOPED_TRACE(button == IDYES ? "Yes" : "No");
    SetUp();  // a fresh program: no kept answer
    FakeArgs args(kPage, COREWEBVIEW2_PERMISSION_KIND_CAMERA);
    // Returns while the question is still open; the deferral keeps the request pending so the test
    // can go on to find the box.
    platform::win32::answer_permission_request(&args, false, *permissions_);
    EXPECT_EQ(args.deferrals_taken, 1);
    EXPECT_EQ(args.state(), COREWEBVIEW2_PERMISSION_STATE_DEFAULT);  // not answered yet

    HWND box = win32_test::find_message_box(L"Nuvra Parlora");
    ASSERT_NE(box, nullptr);
    auto seen = win32_test::read_message_box(box);
    // The question names only scheme and host: the page's path, /parlora, is not part of the text.
    EXPECT_NE(seen.text.find(L"https://parlora.example wants to use your camera"), std::wstring::npos);
    EXPECT_TRUE(seen.has_yes && seen.has_no);
    win32_test::press(box, button);

    const auto expected = button == IDYES ? COREWEBVIEW2_PERMISSION_STATE_ALLOW : COREWEBVIEW2_PERMISSION_STATE_DENY;
    // Waits for the completion before looking at the state, which holds DEFAULT until the answer
    // has come through.
    EXPECT_TRUE(win32_test::wait_until([&] { return args.completed() == 1; }));
    EXPECT_EQ(args.state(), expected);
    EXPECT_EQ(args.saves_in_profile, FALSE);

    // Asked once: the next request gets the same answer at once.
    FakeArgs again(kPage, COREWEBVIEW2_PERMISSION_KIND_CAMERA);
    platform::win32::answer_permission_request(&again, false, *permissions_);
    EXPECT_EQ(again.state(), expected);
    EXPECT_EQ(again.deferrals_taken, 0);
    // Proving that no box appears takes the whole limit, so it is cut to 300 ms.
    EXPECT_EQ(win32_test::find_message_box(L"Nuvra Parlora", std::chrono::milliseconds(300)), nullptr);
    // The arguments are on the stack, so every reference must be back before the iteration ends; a
    // holder left over would point at a dead object.
    EXPECT_TRUE(win32_test::wait_until([&] { return args.references.load() == 1u; }));
  }
}

// Each case breaks one condition: the first and last have the right address but not the main
// frame's kind, the second has the right kind but another origin.
TEST_F(PermissionRequests, ScreenCaptureOfAFrameOrAnotherOriginIsCancelledWithoutAQuestion) {
  const struct {
    const char* name;
    const wchar_t* source;
    COREWEBVIEW2_FRAME_KIND kind;
  } cases[] = {
      {"a frame of the service", kPage, COREWEBVIEW2_FRAME_KIND_IFRAME},
      {"another origin's page", L"https://elsewhere.example/", COREWEBVIEW2_FRAME_KIND_MAIN_FRAME},
      {"a frame the runtime cannot name", kPage, COREWEBVIEW2_FRAME_KIND_UNKNOWN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeScreenArgs args(c.source, c.kind);
    platform::win32::answer_screen_capture(&args, *permissions_);
    // The flag starts at FALSE, so TRUE proves that the handler cancelled before returning.
    EXPECT_EQ(args.cancel, TRUE);
    EXPECT_EQ(args.deferrals_taken, 0);
  }
  // One look after the loop covers all the cases, since a box opened by any of them would still be
  // waiting for its answer.
  EXPECT_EQ(win32_test::find_message_box(L"Nuvra Parlora", std::chrono::milliseconds(300)), nullptr);
}

TEST_F(PermissionRequests, ScreenCaptureOfThePageGoesAheadOnlyAfterYes) {
  FakeScreenArgs args(kPage, COREWEBVIEW2_FRAME_KIND_MAIN_FRAME);
  platform::win32::answer_screen_capture(&args, *permissions_);
  EXPECT_EQ(args.deferrals_taken, 1);
  // Nothing may be written while the question is open; the deferral alone holds the capture back.
  EXPECT_EQ(args.cancel_set, 0);
  HWND box = win32_test::find_message_box(L"Nuvra Parlora");
  ASSERT_NE(box, nullptr);
  EXPECT_NE(win32_test::read_message_box(box).text.find(L"your screen"), std::wstring::npos);
  win32_test::press(box, IDYES);
  EXPECT_TRUE(win32_test::wait_until([&] { return args.completed() == 1; }));
  // Exactly one write, and of FALSE: Yes is stated explicitly instead of being left to the flag's
  // initial value.
  EXPECT_EQ(args.cancel_set, 1);
  EXPECT_EQ(args.cancel, FALSE);
}

}  // namespace
