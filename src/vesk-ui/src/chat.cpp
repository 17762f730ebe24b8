// The AIChat face: message bubbles, notes and suggestion cards in a scrolled list, the input box
// with placeholder, selection, composition and caret, the send or stop button; every draw
// rewrites the control's hit layout (card buttons, the parts, the largest scroll).
#include <algorithm>
#include <cmath>

#include "plant_util.h"
#include "util.h"
#include "vesk-pal/text.h"
#include "vesk-ui/faces.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

using namespace plant;
using vesk_render::Rect;
using vesk_text::TextBuffer;

namespace {

constexpr ArgbColor kBorder = 0xFFD3D7DE, kUserBubble = 0xFF95E577, kBotBubble = 0xFFFFFFFF,
                    kInk = 0xFF1B1F24, kNote = 0xFF6B7280, kRed = 0xFFD93025, kCard = 0xFFFFFBF2,
                    kCardBorder = 0xFFB45309, kGreen = 0xFF17A673, kBlue = 0xFF2F6FEB, kDisabled = 0xFFB8C2D6,
                    kPlaceholder = 0xFF9AA0A6, kSelection = 0xFFCCDAFF;

struct ChatItem {
  enum Kind { Bubble, Note, Card } kind = Note;
  std::vector<std::pair<TextBuffer, ArgbColor>> lines;  // one for bubbles and notes
  float width = 0, height = 0;
  bool user = false, waiting = false;
  std::string id;
};

float round145(float size) { return detail::round_half_away(1.45f * size); }

void draw_chat(FaceCall& call) {
  DrawContext& ctx = call.ctx;
  const ControlNode& n = call.node;
  const Catalog& c = ctx.catalog;
  const FaceBox& b = call.box;
  const float x = b.x, y = b.y, w = b.w, h = b.h;
  float fs = prop_number(n, c, "font_size");
  if (!(fs > 4)) fs = 13;
  const float lh_line = round145(fs), lc = round145(fs - 1);
  const float bw = std::max(0.8f * w - 20, 60.0f), cw = std::max(w - 50, 60.0f);
  const AIChatLayout parts = aichat_layout({x, y, w, h});
  const float list_h = std::max(h - 44, 0.0f);

  const auto fill = prop_color(n, c, "color");
  rrect_fill(ctx, x, y, b.right, b.bottom, 6, fill && (*fill >> 24) != 0 ? *fill : 0xFFFFFFFF);
  rrect_stroke(ctx, x, y, b.right, b.bottom, 6, 1, kBorder);

  std::vector<ChatItem> items;
  if (const Json* messages = prop_own(n, "messages"); messages && messages->is_array())
    for (const Json& m : *messages) {
      auto field = [&](std::string_view key) { return m.is_object() ? json_member_text(m, key) : std::string(); };
      const std::string role = field("role");
      ChatItem item;
      if (role == "user" || role == "assistant") {
        std::string text = field("text");
        if (text.empty()) text = "…";
        TextBuffer buf = ui_text(ctx, text, fs, bw);
        item.kind = ChatItem::Bubble;
        item.user = role == "user";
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
        if (!item.waiting) texts.push_back({field("result"), state == "allowed" ? kGreen : kRed});
        item.height = 16;
        for (auto& [t, color] : texts) {
          TextBuffer buf = ui_text(ctx, t, fs - 1, cw - 20);
          item.height += std::max(lc, vesk_text::text_buffer_height(buf));
          item.lines.push_back({std::move(buf), color});
        }
        if (item.waiting) item.height += 38;
      } else {
        const bool error = role == "error";
        const float size = error ? fs - 1 : fs - 2;
        TextBuffer buf = ui_text(ctx, field("text"), size, w - 20);
        item.height = std::max(round145(size), vesk_text::text_buffer_height(buf));
        item.lines.push_back({std::move(buf), error ? kRed : kNote});
      }
      items.push_back(std::move(item));
    }

  float content = 20;
  for (const ChatItem& it : items) content += it.height + 8;
  ChatHitLayout hits;
  hits.max_scroll = std::max(content - list_h, 0.0f);
  const float scroll = std::clamp(n.scroll, 0.0f, hits.max_scroll);

  ctx.save();
  ctx.clip_rect(Rect{x + 1, y + 1, x + w - 1, y + list_h}, true);
  if (items.empty()) {
    const TextBuffer welcome = ui_text(ctx, prop_text_or_default(n, c, "welcome"), fs, w - 40, vesk_text::TextAlign::Center);
    ctx.draw_text(welcome, x + 20, y + list_h / 2 - vesk_text::text_buffer_height(welcome) / 2, kNote);
  }
  float cy = y + 10 - scroll;
  for (const ChatItem& it : items) {
    // Items wholly outside the list are not drawn (a long chat shows only its end).
    if (cy + it.height < y || cy > y + list_h) {
      cy += it.height + 8;
      continue;
    }
    if (it.kind == ChatItem::Bubble) {
      const float left = it.user ? x + w - 10 - it.width : x + 10;
      rrect_fill(ctx, left, cy, left + it.width, cy + it.height, 10, it.user ? kUserBubble : kBotBubble);
      ctx.draw_text(it.lines[0].first, left + 10, cy + 6, kInk);
    } else if (it.kind == ChatItem::Note) {
      ctx.draw_text(it.lines[0].first, x + 10, cy, it.lines[0].second);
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
  const bool focused = ctx.names_current(ctx.form.focus_path);
  rrect_fill(ctx, in.left, in.top, in.left + in.width, in.top + in.height, 5, 0xFFFFFFFF);
  if (focused) rrect_stroke(ctx, in.left, in.top, in.left + in.width, in.top + in.height, 5, 2, kBlue);
  else rrect_stroke(ctx, in.left, in.top, in.left + in.width, in.top + in.height, 5, 1, kBorder);
  ctx.save();
  ctx.clip_rect(Rect{in.left + 2, in.top + 2, in.left + in.width - 2, in.top + in.height - 2}, true);
  const float tx = in.left + 8, ty = in.top + (30 - lh_line) / 2;
  const TextWithPreedit shown = edit_display_text(n);
  if (shown.text.empty() && !focused) {
    ctx.draw_text(ui_text(ctx, prop_text_or_default(n, c, "placeholder"), fs), tx, ty, kPlaceholder);
  } else {
    const TextBuffer buf = ui_text(ctx, shown.text, fs);
    const float offset = single_line_scroll(buf, shown.caret, in.width - 16).first;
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
    if (focused && (shown.composing || blink_phase(ctx.form).first)) {
      const float cx = tx - offset + vesk_text::text_caret_x(buf, shown.caret);
      line(ctx, cx, ty, cx, ty + lh_line, 1, kInk);
    }
  }
  ctx.restore();

  const Json* busy_value = prop_resolved(n, c, "busy");
  const bool busy = busy_value && busy_value->is_boolean() && busy_value->get<bool>();
  const bool empty_input = vesk_pal::trim(prop_text(n, "text")).empty();
  const ArgbColor button = busy ? kRed : empty_input ? kDisabled : kBlue;
  const ChildRect& sb = parts.send;
  rrect_fill(ctx, sb.left, sb.top, sb.left + sb.width, sb.top + sb.height, 6, button);
  ctx.draw_text(ui_text(ctx, busy ? "停止" : "发送", fs, 72, vesk_text::TextAlign::Center), sb.left,
                sb.top + (30 - lh_line) / 2, 0xFFFFFFFF);

  hits.messages = detail::ltrb(parts.messages);
  hits.input = detail::ltrb(parts.input);
  hits.send = detail::ltrb(parts.send);
  ctx.form.chat_layouts[n.name] = std::move(hits);
}

constexpr KindFace kFaces[] = {{"AIChat", &draw_chat}};

}  // namespace

std::span<const KindFace> chat_faces() { return kFaces; }

}  // namespace vesk_ui
