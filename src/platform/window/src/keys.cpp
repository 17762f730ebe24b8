// Key codes of the window system named as W3C key values, and its modifier state as our bits.
#include <SDL.h>

#include "platform-window/event_loop.h"
#include "vesk-pal/text.h"

namespace platform_window {

namespace {

struct NamedKey {
  SDL_Keycode code;
  const char* name;
};

// Named keys; function keys and the keypad are handled beside the table.
constexpr NamedKey kNamedKeys[] = {
    {SDLK_RETURN, "Enter"},         {SDLK_KP_ENTER, "Enter"},     {SDLK_RETURN2, "Enter"},
    {SDLK_TAB, "Tab"},              {SDLK_ESCAPE, "Escape"},      {SDLK_BACKSPACE, "Backspace"},
    {SDLK_DELETE, "Delete"},        {SDLK_INSERT, "Insert"},      {SDLK_SPACE, " "},
    {SDLK_LEFT, "ArrowLeft"},       {SDLK_RIGHT, "ArrowRight"},   {SDLK_UP, "ArrowUp"},
    {SDLK_DOWN, "ArrowDown"},       {SDLK_HOME, "Home"},          {SDLK_END, "End"},
    {SDLK_PAGEUP, "PageUp"},        {SDLK_PAGEDOWN, "PageDown"},  {SDLK_LSHIFT, "Shift"},
    {SDLK_RSHIFT, "Shift"},         {SDLK_LCTRL, "Control"},      {SDLK_RCTRL, "Control"},
    {SDLK_LALT, "Alt"},             {SDLK_RALT, "Alt"},           {SDLK_LGUI, "Meta"},
    {SDLK_RGUI, "Meta"},            {SDLK_CAPSLOCK, "CapsLock"},  {SDLK_NUMLOCKCLEAR, "NumLock"},
    {SDLK_SCROLLLOCK, "ScrollLock"}, {SDLK_PRINTSCREEN, "PrintScreen"}, {SDLK_PAUSE, "Pause"},
    {SDLK_APPLICATION, "ContextMenu"}, {SDLK_MENU, "ContextMenu"}, {SDLK_HELP, "Help"},
    {SDLK_CLEAR, "Clear"},          {SDLK_SELECT, "Select"},      {SDLK_EXECUTE, "Execute"},
    {SDLK_UNDO, "Undo"},            {SDLK_CUT, "Cut"},            {SDLK_COPY, "Copy"},
    {SDLK_PASTE, "Paste"},          {SDLK_FIND, "Find"},          {SDLK_AGAIN, "Again"},
    {SDLK_MUTE, "AudioVolumeMute"}, {SDLK_VOLUMEUP, "AudioVolumeUp"},
    {SDLK_VOLUMEDOWN, "AudioVolumeDown"}, {SDLK_AUDIONEXT, "MediaTrackNext"},
    {SDLK_AUDIOPREV, "MediaTrackPrevious"}, {SDLK_AUDIOSTOP, "MediaStop"},
    {SDLK_AUDIOPLAY, "MediaPlayPause"}, {SDLK_MODE, "ModeChange"}, {SDLK_POWER, "Power"},
    {SDLK_SLEEP, "Standby"},        {SDLK_AC_BACK, "BrowserBack"}, {SDLK_AC_FORWARD, "BrowserForward"},
    {SDLK_AC_REFRESH, "BrowserRefresh"}, {SDLK_AC_HOME, "BrowserHome"},
    {SDLK_AC_SEARCH, "BrowserSearch"}, {SDLK_AC_STOP, "BrowserStop"},
    {SDLK_AC_BOOKMARKS, "BrowserFavorites"}, {SDLK_MAIL, "LaunchMail"},
    {SDLK_CALCULATOR, "LaunchApplication2"}, {SDLK_COMPUTER, "LaunchApplication1"},
    {SDLK_EJECT, "Eject"},          {SDLK_CANCEL, "Cancel"},
};

// The keypad's character keys give their characters.
char keypad_char(SDL_Keycode code) {
  if (code >= SDLK_KP_1 && code <= SDLK_KP_9) return static_cast<char>('1' + (code - SDLK_KP_1));
  switch (code) {
    case SDLK_KP_0: return '0';
    case SDLK_KP_PERIOD: return '.';
    case SDLK_KP_DIVIDE: return '/';
    case SDLK_KP_MULTIPLY: return '*';
    case SDLK_KP_MINUS: return '-';
    case SDLK_KP_PLUS: return '+';
    case SDLK_KP_EQUALS: return '=';
    case SDLK_KP_COMMA: return ',';
    default: return 0;
  }
}

}  // namespace

// GCC 12 at -O3 sees an overlapping copy in "F" + std::to_string(n) below (its bug 105329: the
// string's insert inlined with a length it cannot bound) and places the warning at the
// function's closing brace, so the silence spans the function; the copy is of a separate literal.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
LogicalKey logical_key_from_keycode(int32_t keycode, bool shift) {
  using Kind = LogicalKey::Kind;
  for (const NamedKey& k : kNamedKeys)
    if (k.code == keycode) return {Kind::Named, k.name};
  if (keycode >= SDLK_F1 && keycode <= SDLK_F12) return {Kind::Named, "F" + std::to_string(1 + keycode - SDLK_F1)};
  if (keycode >= SDLK_F13 && keycode <= SDLK_F24) return {Kind::Named, "F" + std::to_string(13 + keycode - SDLK_F13)};
  if (char c = keypad_char(keycode)) return {Kind::Character, std::string(1, c)};
  // Printable keys carry their Unicode character as the code; scancode-only keys and control
  // characters have no character of their own.
  if ((keycode & SDLK_SCANCODE_MASK) || keycode < 0x20 || keycode == 0x7F || keycode > 0x10FFFF ||
      (keycode >= 0xD800 && keycode <= 0xDFFF))
    return {Kind::Unidentified, ""};
  uint32_t c = static_cast<uint32_t>(keycode);
  if (shift && c >= 'a' && c <= 'z') c -= 'a' - 'A';
  std::string text;
  vesk_pal::utf8_append(text, static_cast<char32_t>(c));
  return {Kind::Character, std::move(text)};
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

uint32_t modifiers_from_keymod(uint16_t keymod) {
  uint32_t bits = 0;
  if (keymod & KMOD_SHIFT) bits |= kModifierShift;
  if (keymod & KMOD_CTRL) bits |= kModifierControl;
  if (keymod & KMOD_ALT) bits |= kModifierAlt;
  if (keymod & KMOD_GUI) bits |= kModifierSuper;
  return bits;
}

}  // namespace platform_window
