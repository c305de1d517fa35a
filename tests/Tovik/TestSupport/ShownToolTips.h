#pragma once
// The tooltip windows a private X server shows: mapped children of the root
// window whose _NET_WM_WINDOW_TYPE says tooltip, by their frames. Asked on a
// connection of its own.

#include <xcb/xcb.h>

#include <QFontMetricsF>
#include <QRect>
#include <QString>
#include <QToolTip>
#include <algorithm>
#include <string>
#include <vector>

#include "XcbSupport.h"
#include "XcbWindowManager.h"

inline std::vector<QRect> shownToolTips(const std::string& display) {
  XcbWindowManager x(display);
  const xcb_atom_t type = x.atom("_NET_WM_WINDOW_TYPE"), toolTip = x.atom("_NET_WM_WINDOW_TYPE_TOOLTIP");
  std::vector<QRect> tips;
  const Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(x.c, xcb_query_tree(x.c, x.screen->root), nullptr)};
  if (!tree) return tips;
  const xcb_window_t* children = xcb_query_tree_children(tree.p);
  for (int i = 0; i < xcb_query_tree_children_length(tree.p); ++i) {
    const Freed<xcb_get_window_attributes_reply_t> attributes{
        xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, children[i]), nullptr)};
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    const Freed<xcb_get_property_reply_t> types{
        xcb_get_property_reply(x.c, xcb_get_property(x.c, 0, children[i], type, XCB_ATOM_ATOM, 0, 16), nullptr)};
    if (!types) continue;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(types.p));
    const int n = xcb_get_property_value_length(types.p) / int(sizeof(xcb_atom_t));
    if (std::find(atoms, atoms + n, toolTip) == atoms + n) continue;
    const Freed<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, children[i]), nullptr)};
    if (g) tips.emplace_back(g->x, g->y, g->width, g->height);
  }
  return tips;
}

// Whether a tooltip of this frame has room for `text` whole in the tooltip
// font, on as many lines as it takes (Qt wraps a long one).
inline bool holdsWhole(const QRect& tip, const QString& text) {
  const QFontMetricsF m(QToolTip::font());
  return tip.width() * tip.height() >= 0.8 * m.horizontalAdvance(text) * m.height();
}
