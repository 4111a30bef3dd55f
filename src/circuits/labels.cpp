#include "zemble/circuits/labels.hpp"

namespace zemble {

namespace {

// Appends the text of the index list: the prefix, then the pending
// subscripts oldest first in one bracket. The subscripts are held newest
// first, so they are written from the back.
void append_indexlist(std::string& out, const IndexList& l) {
  out += l.prefix;
  if (l.subscripts.empty()) return;
  out += '[';
  for (auto it = l.subscripts.rbegin(); it != l.subscripts.rend(); ++it) {
    if (it != l.subscripts.rbegin()) out += ',';
    out += *it;
  }
  out += ']';
}

}  // namespace

std::string indexlist_format(const IndexList& l) {
  std::string out;
  append_indexlist(out, l);
  return out;
}

IndexList indexlist_subscript(IndexList l, std::string s) {
  l.subscripts.insert(l.subscripts.begin(), std::move(s));
  return l;
}

IndexList indexlist_dotted(const IndexList& l, std::string_view s) {
  IndexList out;
  append_indexlist(out.prefix, l);
  out.prefix += '.';
  out.prefix += s;
  return out;
}

void LabelState::label_wire(Wire wire, std::string_view name) {
  // Build the text only for a wire that has no label yet.
  const auto [it, fresh] = labels_.try_emplace(wire);
  if (!fresh) return;
  it->second.assign(name);
  append_indexlist(it->second, index_);
}

void comment(Builder& b, std::string text) {
  b.comment_label(std::move(text), false, {});
}

}  // namespace zemble
