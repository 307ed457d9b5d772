// The SDL2 window presenter; see SdlPresenter.h.
#include "platform/display/SdlPresenter.h"

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/display/DisplayInput.h"
#include "platform/drawing/Screen.h"
#include "platform/drawing/Surface.h"
#include "platform/text/CodePage.h"

namespace plat {
namespace {

// Virtual-key codes of the keys that type no text.
uint32_t VirtualKey(SDL_Keycode k) {
  // Returns 0 for a key without a code here, which PumpEvents drops.
  switch (k) {
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 0x0D;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 0x11;
    case SDLK_LALT:
    case SDLK_RALT: return 0x12;
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_SPACE: return 0x20;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
  }
  // F1 to F12 follow one another in both numberings: F9 gives 0x70 + 8 = 0x78, the turn key.
  if (k >= SDLK_F1 && k <= SDLK_F12) return 0x70 + uint32_t(k - SDLK_F1);
  // Letters have the code of their capital, so C is 0x43 with or without Shift. They get through
  // to OnKey just with Ctrl, Alt or the GUI key held, see TypesText.
  if (k >= SDLK_a && k <= SDLK_z) return 'A' + uint32_t(k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return '0' + uint32_t(k - SDLK_0);
  return 0;
}

// Keys whose typing arrives as SDL text input instead. Space is a key as
// well (it presses the focused button or check box); the blank it types
// comes from the key, so its text input is dropped.
bool TypesText(const SDL_Keysym& s) {
  // With one of these held, the key is a command and goes out as a virtual key.
  if (s.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return false;
  // Printable ASCII without the blank (0x20) and Delete (0x7F).
  return s.sym > 0x20 && s.sym < 0x7F;
}

// Number of presenters alive. The first starts SDL's video part and the last one stops it.
int g_sdlUsers = 0;

}  // namespace

// The SDL objects of one window, what it last showed, and the state of the pen between calls of
// PumpEvents.
struct SdlPresenter::State {
  SDL_Window* window = nullptr;
  SDL_Cursor* busyCursor = nullptr;
  bool busyShown = false;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texW = 0, texH = 0;
  uint64_t shownChanges = ~uint64_t(0);
  // Starts true, so the first Present draws even if the screen has not changed.
  bool dirty = true;
  DisplayInput* input = nullptr;
  bool leftDown = false, rightDown = false;
  uint32_t rightDownAt = 0;
  // The release of a tap-and-hold that is still to be delivered, and the SDL tick at which it is
  // due.
  struct PendingUp {
    int x, y;
    uint32_t at;
  };
  std::optional<PendingUp> pendingUp;
  // The blank that SDL sends as text after a Space key it also sent.
  bool spaceTextPending = false;

  // Goes from the dependent to the owner: the texture belongs to the renderer, and the renderer
  // draws into the window. It has to run while SDL's video part is still up.
  ~State() {
    if (busyCursor) SDL_FreeCursor(busyCursor);
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
  }

  void Stylus(StylusAction a, int x, int y) {
    const Surface* s = GetScreenSurface();
    // A drag can leave the window, so the point is pulled back to the screen's edge: on a width of
    // 480, x = 500 becomes 479 and x = -3 becomes 0.
    x = std::clamp(x, 0, s->width() - 1);
    y = std::clamp(y, 0, s->height() - 1);
    if (input) input->OnStylus(a, x, y);
  }

  // Brings the texture and the window to the screen's current size.
  void Fit() {
    const Surface* s = GetScreenSurface();
    if (texture && texW == s->width() && texH == s->height()) return;
    if (texture) SDL_DestroyTexture(texture);
    texW = s->width();
    texH = s->height();
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, texW, texH);
    SDL_SetWindowSize(window, texW, texH);
    // The new texture is still blank, so the next Present must draw.
    dirty = true;
  }

  // Uploads the screen and renders it without showing it; the callers present. Fit comes first,
  // because the upload reads as many rows and columns as the texture has, and these must be the
  // surface's. Noting the change count lets Present skip a screen that is already shown.
  void Draw() {
    Fit();
    Surface* s = GetScreenSurface();
    SDL_UpdateTexture(texture, nullptr, s->bits(), s->stride());
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    shownChanges = s->changes();
    dirty = false;
  }
};

namespace {

// Xlib ends the process through exit() when the display goes; the teardown
// that exit() runs talks to the dead display again and never returns.
// Nothing can be shown any more and the store survives an abrupt end: end
// at once, with Xlib's status.
int EndOnDisplayLoss(void*) { _exit(1); }

void EndAtOnceWhenTheDisplayGoes() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  // RTLD_NOLOAD finds just a library that is already in the process, so the handler is set in the
  // copy that SDL uses.
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return;
  using Handler = int (*)(void*);
  if (auto set = reinterpret_cast<Handler (*)(Handler)>(dlsym(x11, "XSetIOErrorHandler"))) set(EndOnDisplayLoss);
  // Gives back the reference taken by dlopen; SDL's own keeps the library loaded.
  dlclose(x11);
}

}  // namespace

std::unique_ptr<SdlPresenter> SdlPresenter::Create(const char* title) {
  // The hints come before the window and renderer are made, as SDL looks at them then.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  // The window surface is filled by the CPU too: no OpenGL is loaded.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (g_sdlUsers == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  ++g_sdlUsers;
  auto st = std::make_unique<State>();
  const Surface* s = GetScreenSurface();
  st->window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, s->width(),
                                s->height(), 0);
  if (st->window) st->renderer = SDL_CreateRenderer(st->window, -1, SDL_RENDERER_SOFTWARE);
  if (!st->window || !st->renderer) {
    // The window must be gone before the video part is stopped. If another presenter is alive, the
    // count stays above zero and SDL keeps running.
    st.reset();
    if (--g_sdlUsers == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // Needs the running video driver's name, so it comes after SDL has started.
  EndAtOnceWhenTheDisplayGoes();
  SDL_StartTextInput();
  st->Fit();
  return std::unique_ptr<SdlPresenter>(new SdlPresenter(std::move(st)));
}

SdlPresenter::SdlPresenter(std::unique_ptr<State> state) : s_(std::move(state)) {}

// Gives back the use counted in Create. The window and its parts are freed first, while SDL still
// runs.
SdlPresenter::~SdlPresenter() {
  s_.reset();
  if (--g_sdlUsers == 0) {
    SDL_StopTextInput();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

void SdlPresenter::SetInput(DisplayInput* input) { s_->input = input; }

void SdlPresenter::Present() {
  State& st = *s_;
  // Comes before the early return below, so the pointer changes even when the picture does not.
  // The wait pointer is made on first need; if that fails, the default one stays.
  if (IsScreenBusy() != st.busyShown) {
    st.busyShown = !st.busyShown;
    if (!st.busyCursor) st.busyCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
    SDL_SetCursor(st.busyShown && st.busyCursor ? st.busyCursor : SDL_GetDefaultCursor());
  }
  const Surface* s = GetScreenSurface();
  // Skips drawing unless the window was exposed or resized, the surface's change count moved on,
  // or the screen's size changed.
  if (!s_->dirty && s->changes() == s_->shownChanges && s_->texW == s->width() &&
      s_->texH == s->height())
    return;
  s_->Draw();
  SDL_RenderPresent(s_->renderer);
}

bool SdlPresenter::TakeCloseRequest() {
  // Reads the display's events into SDL's queue and takes only a quit; X
  // calls are safe from this thread while the caller keeps the UI thread's
  // out.
  SDL_PumpEvents();
  SDL_Event e;
  // Takes the quit event out of the queue, so PumpEvents will not report it again.
  return SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

// Waits for an event in the first round only, then handles whatever else is queued without
// waiting. Each round first delivers a held-back release that has come due, so it may go out in a
// later call than the one that saw the button go up.
bool SdlPresenter::PumpEvents(int timeoutMs) {
  State& st = *s_;
  SDL_Event e;
  bool open = true;
  uint32_t start = SDL_GetTicks();
  bool first = true;
  while (true) {
    uint32_t now = SDL_GetTicks();
    // The signed difference stays right when the 32-bit tick count wraps: with a due time of
    // 0xFFFFFFFF and now = 5 it is 6, so the release is due.
    if (st.pendingUp && int32_t(now - st.pendingUp->at) >= 0) {
      st.Stylus(StylusAction::kUp, st.pendingUp->x, st.pendingUp->y);
      st.pendingUp.reset();
    }
    int left = first ? std::max(0, timeoutMs) : 0;
    // Wakes in time for the release: with a timeout of 1000 ms and 600 ms left of the hold, it
    // waits 600.
    if (st.pendingUp) left = std::min<int>(left, int(st.pendingUp->at - now));
    first = false;
    bool got = left > 0 ? SDL_WaitEventTimeout(&e, left) : SDL_PollEvent(&e);
    if (!got) {
      // Nothing is queued, but a release may still come due within the caller's timeout. Otherwise
      // the call ends and the release stays pending for the next one.
      if (st.pendingUp && int32_t(SDL_GetTicks() - start) < timeoutMs) continue;
      break;
    }
    switch (e.type) {
      case SDL_QUIT:
        if (st.input) st.input->OnQuit();
        // The loop goes on, so events queued behind the quit are still delivered.
        open = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          st.dirty = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
        // One button at a time acts as the stylus; a press of the other while this one is held is
        // ignored. A new right press also waits until the last one's release has gone out.
        if (e.button.button == SDL_BUTTON_LEFT && !st.rightDown) {
          st.leftDown = true;
          st.Stylus(StylusAction::kDown, e.button.x, e.button.y);
        } else if (e.button.button == SDL_BUTTON_RIGHT && !st.leftDown && !st.pendingUp) {
          st.rightDown = true;
          st.rightDownAt = SDL_GetTicks();
          st.Stylus(StylusAction::kDown, e.button.x, e.button.y);
        }
        break;
      case SDL_MOUSEMOTION:
        // Movement with no button held is dropped, as a stylus gives nothing while it is off the
        // screen.
        if (st.leftDown || st.rightDown) st.Stylus(StylusAction::kMove, e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && st.leftDown) {
          st.leftDown = false;
          st.Stylus(StylusAction::kUp, e.button.x, e.button.y);
        } else if (e.button.button == SDL_BUTTON_RIGHT && st.rightDown) {
          // Cleared at once, so no moves follow while the release is pending. A press at tick 1000
          // let go at 1100 is released at 1600; let go at 1900, it is released at 1900.
          st.rightDown = false;
          // Held back until the press has lasted the hold time.
          st.pendingUp = State::PendingUp{e.button.x, e.button.y,
                                          std::max(SDL_GetTicks(), st.rightDownAt + kHoldMilliseconds)};
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        bool down = e.type == SDL_KEYDOWN;
        uint32_t vk = VirtualKey(e.key.keysym.sym);
        if (vk == kRotateKey) {
          // Key repeat is ignored, so holding the key turns the screen once. Neither press nor
          // release reaches the input.
          if (down && !e.key.repeat) {
            RotateScreen();
            st.Fit();
          }
          break;
        }
        if (vk == kInputPanelKey) {
          if (down && !e.key.repeat && st.input) st.input->OnToggleInputPanel();
          break;
        }
        // Drops unknown keys, and both press and release of a key whose text comes as
        // SDL_TEXTINPUT.
        if (vk == 0 || TypesText(e.key.keysym)) break;
        // Set by a plain Space press and cleared by the next key delivered. With Ctrl, Alt or the
        // GUI key no blank is expected, so none is dropped.
        st.spaceTextPending = down && vk == 0x20 && !(e.key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI));
        if (st.input) st.input->OnKey(vk, down);
        break;
      }
      case SDL_TEXTINPUT: {
        // Just a text of exactly one blank is taken for the Space key's own. Any text clears the
        // mark, so at most one blank is dropped for a press.
        const bool spaceText = st.spaceTextPending && std::strcmp(e.text.text, " ") == 0;
        st.spaceTextPending = false;
        if (!spaceText && st.input) st.input->OnText(Utf8ToWide(e.text.text));
        break;
      }
    }
  }
  return open;
}

Image SdlPresenter::Capture() {
  State& st = *s_;
  // Draws even if nothing has changed: what the renderer holds after a present is not defined, so
  // the pixels are read from a fresh frame before it is presented.
  st.Draw();
  Image img = MakeImage(st.texW, st.texH, 24);
  // Blue is stored first in memory, the same order as in CaptureScreen.
  SDL_RenderReadPixels(st.renderer, nullptr, SDL_PIXELFORMAT_BGR24, img.pixels.data(), img.stride);
  // Draw has marked the screen as shown, so the next Present may skip it; the frame has to reach
  // the window here.
  SDL_RenderPresent(st.renderer);
  return img;
}

void SdlPresenter::GetWindowSize(int* w, int* h) const { SDL_GetWindowSize(s_->window, w, h); }

}  // namespace plat
