// The AIChat face: message bubbles, notes and suggestion cards in a scrolled list (a selection
// in the transcript highlighted), the input box with placeholder, selection, composition and
// caret, the send or stop button; every draw rewrites the control's hit layout (card buttons,
// the message texts where they were laid out, the parts, the largest scroll).
#include <algorithm>
#include <cmath>

#include "plant_util.h"
#include "util.h"
#include "vesk-pal/text.h"
#include "vesk-ui/faces.h"
#include "vesk-ui/props.h"
#include "vesk-text/text.h"

namespace vesk_ui {

using namespace plant;
using vesk_render::Rect;
using vesk_text::TextBuffer;

namespace {

// Works in one pass over the "messages" list: each entry is first laid out into a ChatItem with
// its height, the heights give the scroll range, and then the items are painted from top to
// bottom. Painting has to finish before the last loop, which moves the text buffers out of the
// items into the hit layout stored under the control's name. The input row and the button are
// drawn outside the list's clip. Selection and focus are read from the form and the scroll
// position from the node, and none of them is changed here.
constexpr ArgbColor kBorder = 0xFFD3D7DE, kUserBubble = 0xFF95E577, kBotBubble = 0xFFFFFFFF,
                    kInk = 0xFF1B1F24, kNote = 0xFF6B7280, kRed = 0xFFD93025, kCard = 0xFFFFFBF2,
                    kCardBorder = 0xFFB45309, kGreen = 0xFF17A673, kBlue = 0xFF2F6FEB, kDisabled = 0xFFB8C2D6,
                    kPlaceholder = 0xFF9AA0A6, kSelection = 0xFFCCDAFF, kTranscriptSelection = 0xFFADC7FF;

// One message measured before anything is painted. The height leaves out the 8 pixel gap below the
// item, and width is filled in for bubbles only, since cards and notes take theirs from the
// control.
struct ChatItem {
  enum Kind { Bubble, Note, Card } kind = Note;
  std::vector<std::pair<TextBuffer, ArgbColor>> lines;  // one for bubbles and notes
  float width = 0, height = 0;
  bool user = false, waiting = false;
  std::string id;
  std::string text;  // a bubble's or a note's text as laid out, for selecting in it
  float text_left = 0, text_top = 0;  // where that text was placed, form coordinates
};

// Line height in whole pixels: a 13 pixel font gives 18.85, so 19, and a 12 pixel one 17.4, so 17.
float round145(float size) { return detail::round_half_away(1.45f * size); }

// A selectable message text: when the form's transcript selection covers part of it, its
// selected ranges are filled first, and the caret stands at the selection's focus end when that
// lies in this text; then the text itself.
void draw_selectable_text(DrawContext& ctx, const ControlNode& chat, uint64_t message, const TextBuffer& buf, float x,
                          float y, ArgbColor color) {
  const std::optional<ChatSelection>& sel = ctx.form.chat_selection;
  if (sel && sel->object == chat.name) {
    const auto [start, end] = selection_ordered(sel->anchor, sel->focus);
    if (start != end && start[0] <= message && message <= end[0]) {
      for (const vesk_text::TextRun& run : buf.runs) {
        const std::array<uint64_t, 2> key{message, run.line_index};
        if (key < std::array<uint64_t, 2>{start[0], start[1]} || std::array<uint64_t, 2>{end[0], end[1]} < key) continue;
        const uint64_t lo = key[0] == start[0] && key[1] == start[1] ? start[2] : 0;
        const uint64_t hi = key[0] == end[0] && key[1] == end[1] ? end[2] : UINT64_MAX;
        // Taking the smallest and largest x makes the glyph order irrelevant. With no glyph in
        // range x0 stays above x1, so an empty line gets no highlight.
        float x0 = INFINITY, x1 = -INFINITY;
        for (const vesk_text::PlacedGlyph& g : run.glyphs)
          if (g.start >= lo && g.start < hi) {
            x0 = std::min(x0, g.x);
            x1 = std::max(x1, g.x + g.w);
          }
        if (x0 < x1) ctx.fill_rect(Rect{x + x0, y + run.line_top, x + x1, y + run.line_top + run.line_height}, kTranscriptSelection);
      }
    }
    // This stands outside the test for an empty selection, so a mere click position with nothing
    // selected still shows its caret.
    if (sel->focus[0] == message) {
      const auto [cx, cy] = vesk_text::text_caret_position(buf, sel->focus[1], sel->focus[2]);
      line(ctx, x + cx, y + cy, x + cx, y + cy + buf.line_height, 1, kInk);
    }
  }
  ctx.draw_text(buf, x, y, color);
}

void draw_chat(FaceCall& call) {
  DrawContext& ctx = call.ctx;
  const ControlNode& n = call.node;
  const Catalog& c = ctx.catalog;
  const FaceBox& b = call.box;
  const float x = b.x, y = b.y, w = b.w, h = b.h;
  float fs = prop_number(n, c, "font_size");
  // Written as a negated comparison so that NaN also ends up at 13, like sizes of 4 and below.
  if (!(fs > 4)) fs = 13;
  const float lh_line = round145(fs), lc = round145(fs - 1);
  // The floor of 60 keeps a usable wrap width in a narrow control. At w = 400 bubbles wrap at 300
  // and cards are 350 wide.
  const float bw = std::max(0.8f * w - 20, 60.0f), cw = std::max(w - 50, 60.0f);
  const AIChatLayout parts = aichat_layout({x, y, w, h});
  const float list_h = std::max(h - 44, 0.0f);

  const auto fill = prop_color(n, c, "color");
  // A colour with zero alpha counts as no colour and gives white.
  rrect_fill(ctx, x, y, b.right, b.bottom, 6, fill && (*fill >> 24) != 0 ? *fill : 0xFFFFFFFF);
  rrect_stroke(ctx, x, y, b.right, b.bottom, 6, 1, kBorder);

  std::vector<ChatItem> items;
  if (const Json* messages = prop_own(n, "messages"); messages && messages->is_array())
    for (const Json& m : *messages) {
      // An entry that is not an object reads as empty in each field and becomes an empty note. It
      // is kept because an item's index must equal its message's index, which selections refer to.
      auto field = [&](std::string_view key) { return m.is_object() ? json_member_text(m, key) : std::string(); };
      const std::string role = field("role");
      ChatItem item;
      if (role == "user" || role == "assistant") {
        std::string text = field("text");
        // The ellipsis goes into item.text as well, so the stored paragraphs match the text that
        // was laid out.
        if (text.empty()) text = "…";
        TextBuffer buf = ui_text(ctx, text, fs, bw);
        item.text = std::move(text);
        item.kind = ChatItem::Bubble;
        item.user = role == "user";
        // The text is inset by 10 pixels at the sides and 6 above and below, matching text_left
        // and text_top further down. A text 100 wide and one 19 pixel line high gives a bubble of
        // 120 by 31.
        item.width = std::min(vesk_text::text_buffer_width(buf), bw) + 20;
        item.height = std::max(lh_line, vesk_text::text_buffer_height(buf)) + 12;
        item.lines.push_back({std::move(buf), kInk});
      } else if (role == "card") {
        item.kind = ChatItem::Card;
        item.id = field("id");
        auto or_none = [](std::string v) { return v.empty() ? std::string("（没有写）") : v; };
        const std::string state = field("state");
        item.waiting = state == "waiting";
        std::vector<std::pair<std::string, ArgbColor>> texts = {
            {"AI 建议：" + field("title"), kInk},
            {"原因：" + or_none(field("reason")), kNote},
            {"预计影响：" + or_none(field("impact")), kNote},
            {"风险等级：" + field("risk") + "　确认人员：" + field("confirmer"), kNote}};
        // A card that is no longer waiting gets a fifth line with its result, green for "allowed"
        // and red for any other state, an empty one included.
        if (!item.waiting) texts.push_back({field("result"), state == "allowed" ? kGreen : kRed});
        item.height = 16;
        for (auto& [t, color] : texts) {
          TextBuffer buf = ui_text(ctx, t, fs - 1, cw - 20);
          // The drawing loop advances by the same maximum; if the two differ, the lines no longer
          // fit the card's height.
          item.height += std::max(lc, vesk_text::text_buffer_height(buf));
          item.lines.push_back({std::move(buf), color});
        }
        // Room for the buttons: they start 36 pixels above the card's lower edge and are 28 high,
        // which leaves 8 below them.
        if (item.waiting) item.height += 38;
      } else {
        // Any role not handled above lands here, so an unknown one shows as a grey note.
        const bool error = role == "error";
        const float size = error ? fs - 1 : fs - 2;
        item.text = field("text");
        TextBuffer buf = ui_text(ctx, item.text, size, w - 20);
        item.height = std::max(round145(size), vesk_text::text_buffer_height(buf));
        item.lines.push_back({std::move(buf), error ? kRed : kNote});
      }
      items.push_back(std::move(item));
    }

  // The 20 is a margin of 10 above the first item and 10 at the end. Three items of 31 make 20 + 3
  // * 39 = 137, so a list 100 high can scroll by 37.
  float content = 20;
  for (const ChatItem& it : items) content += it.height + 8;
  ChatHitLayout hits;
  hits.max_scroll = std::max(content - list_h, 0.0f);
  // Only the drawn position is limited; the node keeps its own value, and the limited one goes
  // into the hit layout.
  const float scroll = std::clamp(n.scroll, 0.0f, hits.max_scroll);

  ctx.save();
  ctx.clip_rect(Rect{x + 1, y + 1, x + w - 1, y + list_h}, true);
  if (items.empty()) {
    const TextBuffer welcome = ui_text(ctx, prop_text_or_default(n, c, "welcome"), fs, w - 40, vesk_text::TextAlign::Center);
    ctx.draw_text(welcome, x + 20, y + list_h / 2 - vesk_text::text_buffer_height(welcome) / 2, kNote);
  }
  float cy = y + 10 - scroll;
  for (size_t index = 0; index < items.size(); ++index) {
    ChatItem& it = items[index];
    // Positions are set before the visibility test, so messages scrolled out of view also have a
    // valid place in the hit layout.
    if (it.kind == ChatItem::Bubble) {
      it.text_left = (it.user ? x + w - 10 - it.width : x + 10) + 10;
      it.text_top = cy + 6;
    } else if (it.kind == ChatItem::Note) {
      it.text_left = x + 10;
      it.text_top = cy;
    }
    // Items wholly outside the list are not drawn (a long chat shows only its end).
    if (cy + it.height < y || cy > y + list_h) {
      // The skipped height still has to be added, or the items after it would move up.
      cy += it.height + 8;
      continue;
    }
    if (it.kind == ChatItem::Bubble) {
      const float left = it.user ? x + w - 10 - it.width : x + 10;
      rrect_fill(ctx, left, cy, left + it.width, cy + it.height, 10, it.user ? kUserBubble : kBotBubble);
      draw_selectable_text(ctx, n, index, it.lines[0].first, it.text_left, it.text_top, kInk);
    } else if (it.kind == ChatItem::Note) {
      draw_selectable_text(ctx, n, index, it.lines[0].first, it.text_left, it.text_top, it.lines[0].second);
    } else {
      rrect_fill(ctx, x + 10, cy, x + 10 + cw, cy + it.height, 8, kCard);
      rrect_stroke(ctx, x + 10, cy, x + 10 + cw, cy + it.height, 8, 1.2f, kCardBorder);
      float ly = cy + 8;
      for (const auto& [buf, color] : it.lines) {
        ctx.draw_text(buf, x + 20, ly, color);
        ly += std::max(lc, vesk_text::text_buffer_height(buf));
      }
      if (it.waiting) {
        const float bt = cy + it.height - 36;
        struct Btn { float left; const char* label; const char* action; ArgbColor fill, text, border; };
        const Btn buttons[] = {{x + 20, "允许执行", "yes", 0xFFFFFFFF, kInk, kBorder},
                               {x + 116, "拒绝", "no", kBlue, 0xFFFFFFFF, kBlue}};
        for (const Btn& bn : buttons) {
          rrect_fill(ctx, bn.left, bt, bn.left + 86, bt + 28, 6, bn.fill);
          rrect_stroke(ctx, bn.left, bt, bn.left + 86, bt + 28, 6, 1, bn.border);
          ctx.draw_text(ui_text(ctx, bn.label, fs - 1, 86, vesk_text::TextAlign::Center), bn.left, bt + (28 - lc) / 2, bn.text);
          // Only a button at least partly inside the list can be hit. The target name carries the
          // card's id and the answer, such as "card:7:yes".
          if (bt < y + list_h && bt + 28 > y)
            hits.targets.push_back({"card:" + it.id + ":" + bn.action, Rect{bn.left, bt, bn.left + 86, bt + 28}});
        }
      }
    }
    cy += it.height + 8;
  }
  ctx.restore();

  const ChildRect& in = parts.input;
  line(ctx, x + 1, in.top - 7, x + w - 1, in.top - 7, 1, kBorder);
  // While the transcript holds this chat's selection the keys go there, not to the input box.
  const bool focused = ctx.names_current(ctx.form.focus_path) &&
                       !(ctx.form.chat_selection && ctx.form.chat_selection->object == n.name);
  rrect_fill(ctx, in.left, in.top, in.left + in.width, in.top + in.height, 5, 0xFFFFFFFF);
  if (focused) rrect_stroke(ctx, in.left, in.top, in.left + in.width, in.top + in.height, 5, 2, kBlue);
  else rrect_stroke(ctx, in.left, in.top, in.left + in.width, in.top + in.height, 5, 1, kBorder);
  ctx.save();
  ctx.clip_rect(Rect{in.left + 2, in.top + 2, in.left + in.width - 2, in.top + in.height - 2}, true);
  const float tx = in.left + 8, ty = in.top + (30 - lh_line) / 2;
  const TextWithPreedit shown = edit_display_text(n);
  // A focused empty box takes the other branch, so the caret appears there and the placeholder
  // does not.
  if (shown.text.empty() && !focused) {
    ctx.draw_text(ui_text(ctx, prop_text_or_default(n, c, "placeholder"), fs), tx, ty, kPlaceholder);
  } else {
    const TextBuffer buf = ui_text(ctx, shown.text, fs);
    // The text shifts left as needed for the caret; 16 is the 8 pixel inset on both sides.
    const float offset = single_line_scroll(buf, shown.caret, in.width - 16).first;
    // The node's caret and anchor refer to its own text, while the shown text also holds the
    // composition, so no selection is drawn while composing.
    if (focused && n.caret != n.anchor && !shown.composing) {
      const auto [lo, hi] = std::minmax(n.caret, n.anchor);
      const float x0 = vesk_text::text_caret_x(buf, lo), x1 = vesk_text::text_caret_x(buf, hi);
      ctx.fill_rect(Rect{tx - offset + x0, ty, tx - offset + x1, ty + lh_line}, kSelection);
    }
    ctx.draw_text(buf, tx - offset, ty, kInk);
    if (shown.composing) {
      const float x0 = vesk_text::text_caret_x(buf, shown.preedit_start), x1 = vesk_text::text_caret_x(buf, shown.preedit_end);
      line(ctx, tx - offset + x0, ty + lh_line, tx - offset + x1, ty + lh_line, 1, kInk);
    }
    // During composition the caret stays on; otherwise it follows the blink phase.
    if (focused && (shown.composing || blink_phase().first)) {
      const float cx = tx - offset + vesk_text::text_caret_x(buf, shown.caret);
      line(ctx, cx, ty, cx, ty + lh_line, 1, kInk);
    }
  }
  ctx.restore();

  // Only a real JSON boolean counts, so the string "true" leaves the control not busy.
  const Json* busy_value = prop_resolved(n, c, "busy");
  const bool busy = busy_value && busy_value->is_boolean() && busy_value->get<bool>();
  const bool empty_input = vesk_pal::trim(prop_text(n, "text")).empty();
  // Busy wins over an empty input, so the stop button is red even with nothing typed. Text made
  // only of spaces counts as empty.
  const ArgbColor button = busy ? kRed : empty_input ? kDisabled : kBlue;
  const ChildRect& sb = parts.send;
  rrect_fill(ctx, sb.left, sb.top, sb.left + sb.width, sb.top + sb.height, 6, button);
  ctx.draw_text(ui_text(ctx, busy ? "停止" : "发送", fs, 72, vesk_text::TextAlign::Center), sb.left,
                sb.top + (30 - lh_line) / 2, 0xFFFFFFFF);

  for (size_t index = 0; index < items.size(); ++index) {
    ChatItem& it = items[index];
    // Cards offer no selectable text. The stored message number is the original index, so skipping
    // them does not shift the others.
    if (it.kind == ChatItem::Card) continue;
    ChatMessageLayout text;
    text.message = index;
    text.line_height = it.lines[0].first.line_height;
    text.buffer = std::make_shared<const TextBuffer>(std::move(it.lines[0].first));
    for (std::string_view p : vesk_text::split_source_lines(it.text)) text.paragraphs.emplace_back(p);
    if (text.paragraphs.empty()) text.paragraphs.emplace_back();
    text.left = it.text_left;
    text.top = it.text_top;
    hits.texts.push_back(std::move(text));
  }
  hits.view_top = y;
  hits.view_height = list_h;
  hits.scroll = scroll;
  hits.messages = detail::ltrb(parts.messages);
  hits.input = detail::ltrb(parts.input);
  hits.send = detail::ltrb(parts.send);
  // The whole layout is replaced at each draw, which drops the targets of cards that are gone.
  ctx.form.chat_layouts[n.name] = std::move(hits);
}

constexpr KindFace kFaces[] = {{"AIChat", &draw_chat}};

}  // namespace

std::span<const KindFace> chat_faces() { return kFaces; }

}  // namespace vesk_ui
