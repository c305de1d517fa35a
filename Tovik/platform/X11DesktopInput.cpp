#include "X11DesktopInput.h"

#ifdef TOVIK_HAVE_XCB_XINPUT

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "MonotonicClock.h"
#include "OverlayWindowHints.h"
#include "VirtualKey.h"
#include "XcbSupport.h"

namespace {

double fixed3232(const xcb_input_fp3232_t& v) { return v.integral + v.frac / 4294967296.0; }

// Lock and Num Lock must not keep the hot key from matching.
constexpr uint16_t lockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr uint32_t leftButton = 1, rightButton = 3;

bool sameCombination(const DesktopInput::KeyPress& a, const DesktopInput::KeyPress& b) {
  return a.keyCode == b.keyCode &&
         (a.flags & VirtualKey::hotKeyFlagsMask) == (b.flags & VirtualKey::hotKeyFlagsMask);
}

}  // namespace

// Only a press that a window of ours acts on counts: one of our menus, or
// the window Qt holds focused. Where the server's focus follows the pointer,
// a press also reaches the island's panel while Qt does not count it focused
// and nothing of ours acts on it: that key is another program's.
struct X11DesktopInput::OwnKeys : QAbstractNativeEventFilter {
  uint32_t lastPressTime = 0;
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_KEY_PRESS) return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    for (const QWindow* window : QGuiApplication::topLevelWindows())
      if (window->handle() && static_cast<xcb_window_t>(window->winId()) == press->event) {
        if (window->type() == Qt::Popup || window == QGuiApplication::focusWindow()) lastPressTime = press->time;
        break;
      }
    return false;
  }
};

std::unique_ptr<X11DesktopInput> X11DesktopInput::connect(const char* display) {
  const auto screen = connectToXcbScreen(display);
  if (!screen) return nullptr;
  xcb_connection_t* c = screen->connection;
  const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
  Freed<xcb_input_xi_query_version_reply_t> version{
      xi && xi->present ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr) : nullptr};
  if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 2)) {
    xcb_disconnect(c);
    return nullptr;
  }
  return std::unique_ptr<X11DesktopInput>(new X11DesktopInput(c, screen->root, xi->major_opcode));
}

X11DesktopInput::X11DesktopInput(xcb_connection_t* connection, uint32_t root, uint8_t xinputOpcode)
    : connection_(connection), root_(root), xinputOpcode_(xinputOpcode) {
  struct {
    xcb_input_event_mask_t head;
    uint32_t mask;
  } selection{};
  selection.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
  selection.head.mask_len = 1;
  selection.mask = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                   XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                   XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
  xcb_input_xi_select_events(connection_, root_, 1, &selection.head);
  loadModifierMap();
  loadSymbolKeys();
  xcb_flush(connection_);
  ownKeys_ = std::make_unique<OwnKeys>();
  QCoreApplication::instance()->installNativeEventFilter(ownKeys_.get());
  notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
}

X11DesktopInput::~X11DesktopInput() {
  notifier_.reset();
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(ownKeys_.get());
  ungrab(hotKeyGrab_);
  for (auto& [id, keyGrab] : keyGrabs_) ungrab(keyGrab.grab);
  xcb_disconnect(connection_);
}

DesktopInput::Pointer X11DesktopInput::queryPointer() {
  Freed<xcb_query_pointer_reply_t> reply{
      xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr)};
  Pointer p{lastPointer_, false};
  if (reply) {
    p.position = lastPointer_ = toLogical(reply->root_x, reply->root_y);
    p.buttonsDown = (reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3)) != 0;
  }
  return p;
}

DesktopInput::Pointer X11DesktopInput::pointer() {
  // The pointer moves only with raw motion or button events (which mark it
  // stale); otherwise the last answer holds. It is asked anyway once the
  // answer is most of a second old, for pointer warps, which send no raw
  // events: a warp is seen within about a second, at one round trip a
  // second at most, however often the poll runs.
  const double now = MonotonicClock::now();
  if (!pointerStale_ && now - lastQueryTime_ < refreshPeriod) return lastKnown_;
  pointerStale_ = false;
  lastQueryTime_ = now;
  const Pointer p = lastKnown_ = queryPointer();
  // The round trip may have brought events along; the socket will not
  // announce them again.
  while (xcb_generic_event_t* e = xcb_poll_for_queued_event(connection_)) {
    handle(e);
    std::free(e);
  }
  return p;
}

void X11DesktopInput::readEvents() {
  while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
    handle(e);
    std::free(e);
  }
}

void X11DesktopInput::handle(const void* event) {
  const auto* e = static_cast<const xcb_generic_event_t*>(event);
  if ((e->response_type & 0x7f) == XCB_MAPPING_NOTIFY) {
    // Grabs made before keep their key codes; new ones use the new map.
    loadModifierMap();
    loadSymbolKeys();
    return;
  }
  if ((e->response_type & 0x7f) != XCB_GE_GENERIC) return;  // grabbed key presses come raw as well
  const auto* ge = static_cast<const xcb_ge_generic_event_t*>(event);
  if (ge->extension != xinputOpcode_) return;
  if (ge->event_type == XCB_INPUT_RAW_MOTION || ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS ||
      ge->event_type == XCB_INPUT_RAW_BUTTON_RELEASE) {
    pointerStale_ = true;
    if (onPointerActivity) onPointerActivity();
  }
  switch (ge->event_type) {
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_KEY_RELEASE: {
      const auto* k = static_cast<const xcb_input_raw_key_press_event_t*>(event);
      rawKey(ge->event_type == XCB_INPUT_RAW_KEY_PRESS, k->detail, k->flags, k->time);
      break;
    }
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE: {
      const auto* b = static_cast<const xcb_input_raw_button_press_event_t*>(event);
      rawButton(ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS, b->detail, b->flags);
      break;
    }
    case XCB_INPUT_RAW_MOTION: rawMotion(event); break;
    default: break;
  }
}

void X11DesktopInput::rawKey(bool press, uint32_t keycode, uint32_t flags, uint32_t time) {
  if (keycode < heldKeys_.size()) heldKeys_[keycode] = press;
  if (!press || (flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT)) return;
  if (keycode <= 8) return;
  const auto code = codeOf(keycode);
  if (!code) return;
  const KeyPress key{*code, heldFlags()};
  if (const KeyGrab* keyGrab = keyGrabOf(key)) {
    const auto onPress = keyGrab->onPress;  // the callback may release the grab
    if (onPress) onPress();
    return;
  }
  if (VirtualKey::keysym(*code)) {
    if (onSymbolKeyDown) onSymbolKeyDown(key);
    return;
  }
  // The grab keeps the hot key from every window, ours too: only this
  // connection sees it. Other keys reach our windows through Qt.
  const bool hot = hotKey_ && sameCombination(*hotKey_, key);
  if ((!hot && ownAppHasKeyboard(time)) || !onKeyDown) return;
  onKeyDown(key);
}

void X11DesktopInput::rawButton(bool press, uint32_t button, uint32_t flags) {
  if (flags & XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED) return;
  const QPointF at = queryPointer().position;
  if (ownWindowTakesInputAt(at)) return;
  if (press && (button == leftButton || button == rightButton)) {
    if (onMouseDown) onMouseDown(button == leftButton ? Button::left : Button::right, at);
    return;
  }
  if (!press && button == leftButton) {
    // A press in one of our windows keeps the release for that window.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
    if (onLeftMouseUp) onLeftMouseUp();
    return;
  }
  // Wheel steps of a mouse without smooth scrolling.
  if (press && button >= 4 && button <= 7 && onScroll) {
    ScrollSample s;
    const double step = ScrollSample::pointsPerStep;
    // Button 4 scrolls up: the fingers' way is down when not natural.
    if (button == 4) s.dy = step;
    if (button == 5) s.dy = -step;
    if (button == 6) s.dx = step;
    if (button == 7) s.dx = -step;
    scrollPhases_.apply(s, MonotonicClock::now());
    onScroll(s);
  }
}

void X11DesktopInput::rawMotion(const void* event) {
  const auto* m = static_cast<const xcb_input_raw_button_press_event_t*>(event);
  if (!onScroll || m->valuators_len == 0) return;
  // A device plugged in later is looked up once.
  if (!devicesLoaded_ || !scrollDevices_.count(m->sourceid)) {
    loadDevices();
    scrollDevices_.try_emplace(m->sourceid);
  }
  const auto device = scrollDevices_.find(m->sourceid);
  if (device == scrollDevices_.end() || device->second.axes.empty()) return;
  const uint32_t* mask = xcb_input_raw_button_press_valuator_mask(m);
  const xcb_input_fp3232_t* values = xcb_input_raw_button_press_axisvalues(m);
  const int maskBits = m->valuators_len * 32;
  double dx = 0, dy = 0;
  bool scrolled = false;
  bool whole = true;
  int index = 0;
  for (int bit = 0; bit < maskBits; ++bit) {
    if (!(mask[bit / 32] & (1u << (bit % 32)))) continue;
    const double v = fixed3232(values[index++]);
    for (const ScrollAxis& axis : device->second.axes) {
      if (axis.number != bit || axis.increment == 0) continue;
      const double steps = v / axis.increment;
      whole = whole && std::abs(steps - std::round(steps)) < 1e-6;
      // Positive valuator motion scrolls down (or right): the fingers' way
      // is up unless the direction is natural.
      const double points = -steps * ScrollSample::pointsPerStep * (device->second.natural ? -1 : 1);
      (axis.vertical ? dy : dx) += points;
      scrolled = true;
    }
  }
  if (!scrolled || ownWindowTakesInputAt(queryPointer().position)) return;
  ScrollSample s;
  s.dx = dx;
  s.dy = dy;
  s.precise = device->second.touchpad || !whole;
  scrollPhases_.apply(s, MonotonicClock::now());
  onScroll(s);
}

void X11DesktopInput::loadDevices() {
  devicesLoaded_ = true;
  scrollDevices_.clear();
  Freed<xcb_input_xi_query_device_reply_t> reply{xcb_input_xi_query_device_reply(
      connection_, xcb_input_xi_query_device(connection_, XCB_INPUT_DEVICE_ALL), nullptr)};
  if (!reply) return;
  const xcb_atom_t natural = existingXcbAtom(connection_, "libinput Natural Scrolling Enabled");
  for (auto info = xcb_input_xi_query_device_infos_iterator(reply.p); info.rem; xcb_input_xi_device_info_next(&info)) {
    ScrollDevice device;
    for (auto cls = xcb_input_xi_device_info_classes_iterator(info.data); cls.rem; xcb_input_device_class_next(&cls)) {
      if (cls.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_SCROLL) continue;
      const auto* scroll = reinterpret_cast<const xcb_input_scroll_class_t*>(cls.data);
      device.axes.push_back({scroll->number, scroll->scroll_type == XCB_INPUT_SCROLL_TYPE_VERTICAL,
                             fixed3232(scroll->increment)});
    }
    const QString name = QString::fromUtf8(xcb_input_xi_device_info_name(info.data),
                                           xcb_input_xi_device_info_name_length(info.data));
    device.touchpad = name.contains(QLatin1String("touchpad"), Qt::CaseInsensitive) ||
                      name.contains(QLatin1String("trackpad"), Qt::CaseInsensitive);
    if (natural != XCB_ATOM_NONE && !device.axes.empty()) {
      Freed<xcb_input_xi_get_property_reply_t> prop{xcb_input_xi_get_property_reply(
          connection_,
          xcb_input_xi_get_property(connection_, info.data->deviceid, 0, natural, XCB_ATOM_ANY, 0, 1), nullptr)};
      if (prop && prop->num_items > 0 && prop->format == 8)
        device.natural = *static_cast<const uint8_t*>(xcb_input_xi_get_property_items(prop.p)) != 0;
    }
    scrollDevices_[info.data->deviceid] = std::move(device);
  }
}

void X11DesktopInput::loadModifierMap() {
  modifierKeys_.clear();
  Freed<xcb_get_modifier_mapping_reply_t> reply{
      xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr)};
  if (!reply) return;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.p);
  const int perModifier = reply->keycodes_per_modifier;
  // Modifier rows: Shift, Lock, Control, Mod1 … Mod5.
  const uint64_t flagOfRow[8] = {VirtualKey::shiftFlag, 0, VirtualKey::controlFlag, VirtualKey::optionFlag, 0, 0,
                                 VirtualKey::commandFlag, 0};
  for (int row = 0; row < 8; ++row) {
    if (!flagOfRow[row]) continue;
    for (int i = 0; i < perModifier; ++i)
      if (const xcb_keycode_t k = codes[row * perModifier + i]) modifierKeys_[k] |= flagOfRow[row];
  }
}

// The key codes of the keys found by symbol, from the server's keyboard map.
void X11DesktopInput::loadSymbolKeys() {
  symbolKeys_.clear();
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  Freed<xcb_get_keyboard_mapping_reply_t> reply{xcb_get_keyboard_mapping_reply(
      connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr)};
  if (!reply || reply->keysyms_per_keycode == 0) return;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.p);
  const int perKey = reply->keysyms_per_keycode;
  const int keys = xcb_get_keyboard_mapping_keysyms_length(reply.p) / perKey;
  for (int k = 0; k < keys; ++k)
    for (int i = 0; i < perKey; ++i)
      if (const auto code = VirtualKey::fromKeysym(syms[k * perKey + i])) {
        symbolKeys_.try_emplace(static_cast<uint8_t>(setup->min_keycode + k), *code);
        break;
      }
}

std::optional<uint16_t> X11DesktopInput::codeOf(uint32_t keycode) const {
  if (const auto found = symbolKeys_.find(static_cast<uint8_t>(keycode)); keycode < 256 && found != symbolKeys_.end())
    return found->second;
  return VirtualKey::fromEvdev(keycode - 8);
}

std::optional<uint32_t> X11DesktopInput::keycodeOf(uint16_t code) const {
  if (VirtualKey::keysym(code)) {
    for (const auto& [keycode, symbolCode] : symbolKeys_)
      if (symbolCode == code) return keycode;
    return std::nullopt;
  }
  const auto evdev = VirtualKey::toEvdev(code);
  if (!evdev) return std::nullopt;
  return *evdev + 8;
}

uint64_t X11DesktopInput::heldFlags() const {
  uint64_t flags = 0;
  for (const auto& [keycode, flag] : modifierKeys_)
    if (heldKeys_[keycode]) flags |= flag;
  return flags;
}

bool X11DesktopInput::setHotKey(std::optional<KeyPress> hotKey) {
  ungrab(hotKeyGrab_);
  hotKey_ = hotKey;
  if (!hotKey) return true;
  const auto grabbed = grab(*hotKey);
  if (grabbed) hotKeyGrab_ = *grabbed;
  return grabbed.has_value();
}

DesktopInput::GrabId X11DesktopInput::grabKey(const KeyPress& key, std::function<void()> onPress) {
  if (keyGrabOf(key)) return 0;  // one callback per combination
  auto grabbed = grab(key);
  if (!grabbed) return 0;
  keyGrabs_[nextGrab_] = KeyGrab{key, std::move(*grabbed), std::move(onPress)};
  return nextGrab_++;
}

void X11DesktopInput::releaseKey(GrabId id) {
  const auto found = keyGrabs_.find(id);
  if (found == keyGrabs_.end()) return;
  ungrab(found->second.grab);
  keyGrabs_.erase(found);
}

const X11DesktopInput::KeyGrab* X11DesktopInput::keyGrabOf(const KeyPress& key) const {
  for (const auto& [id, keyGrab] : keyGrabs_)
    if (sameCombination(keyGrab.key, key)) return &keyGrab;
  return nullptr;
}

// All lock variants or none: a refused one (another client holds it) gives
// back those already taken.
std::optional<X11DesktopInput::Grab> X11DesktopInput::grab(const KeyPress& key) {
  const auto keycode = keycodeOf(key.keyCode);
  if (!keycode) return std::nullopt;
  Grab grabbed{*keycode, {}};
  const uint16_t base = VirtualKey::x11StateFromFlags(key.flags);
  for (uint16_t lock : lockVariants) {
    const uint16_t modifiers = base | lock;
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers, static_cast<xcb_keycode_t>(grabbed.keycode),
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (error) {
      std::free(error);
      ungrab(grabbed);
      return std::nullopt;
    }
    grabbed.modifiers.push_back(modifiers);
  }
  return grabbed;
}

// Done when it returns: the round trip makes sure the server let go before
// anyone presses the keys again.
void X11DesktopInput::ungrab(Grab& grabbed) {
  if (grabbed.modifiers.empty()) return;
  for (uint16_t modifiers : grabbed.modifiers)
    xcb_ungrab_key(connection_, static_cast<xcb_keycode_t>(grabbed.keycode), root_, modifiers);
  grabbed.modifiers.clear();
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  // Events that came along with the reply are not announced by the socket.
  QMetaObject::invokeMethod(this, [this] { readEvents(); }, Qt::QueuedConnection);
}

// Qt keeps a screen's top-left corner in device pixels and scales its size.
QPointF X11DesktopInput::toLogical(double x, double y) const {
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect g = screen->geometry();
    const double dpr = screen->devicePixelRatio();
    const QRectF native(g.topLeft(), QSizeF(g.size()) * dpr);
    if (native.contains(x, y)) return {g.left() + (x - g.left()) / dpr, g.top() + (y - g.top()) / dpr};
  }
  return {x, y};
}

bool X11DesktopInput::ownWindowTakesInputAt(QPointF global) const {
  for (const QWindow* w : QGuiApplication::topLevelWindows()) {
    if (!w->isVisible() || !w->geometry().contains(global.toPoint())) continue;
    if (OverlayWindowHints::takesInputAt(w, global - QPointF(w->position()))) return true;
  }
  return false;
}

// A menu of ours holds the keyboard from when it opens, before it counts as
// focused; and a key Qt has already read for one of our windows (closing a
// menu) was ours, whichever connection heard of it first.
bool X11DesktopInput::ownAppHasKeyboard(uint32_t keyTime) const {
  if (QGuiApplication::focusWindow() || (ownKeys_ && ownKeys_->lastPressTime == keyTime)) return true;
  const QWindowList windows = QGuiApplication::topLevelWindows();
  return std::any_of(windows.begin(), windows.end(),
                     [](const QWindow* w) { return w->isVisible() && w->type() == Qt::Popup; });
}

#endif  // TOVIK_HAVE_XCB_XINPUT
