// Reading the game's HTML pages back as a web visitor gets them: the rows
// of a table from the file or from a browser's DOM, the check that no text
// became markup, and a headless Chromium (found on PATH) that dumps a
// page's DOM or takes its screenshot.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/whole_file.h"
#include "tests/harness/harness.h"
#include "tests/harness/programs.h"

namespace harness {

constexpr int kBrowserTimeoutMs = 60000;

using Rows = std::vector<std::vector<std::string>>;

// ---- Reading a page (the file or a browser's DOM) back into rows.

inline std::string decoded(const std::string& html) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\xC2\xA0"}, {"&amp;", "&"}};
  std::string out;
  for (size_t i = 0; i < html.size();) {
    bool replaced = false;
    if (html[i] == '&') {
      for (const auto& [entity, text] : kEntities) {
        if (html.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
          out += text;
          i += std::char_traits<char>::length(entity);
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += html[i++];
  }
  return out;
}

// The text of an element's content: tags dropped, character references decoded.
inline std::string text_of(const std::string& html) {
  std::string bare;
  bool in_tag = false;
  for (char c : html) {
    if (c == '<') in_tag = true;
    else if (c == '>' && in_tag) in_tag = false;
    else if (!in_tag) bare += c;
  }
  return decoded(bare);
}

// The cells of the body rows of the table with `id`; empty when there is none.
inline Rows table_rows(const std::string& html, const std::string& id) {
  Rows rows;
  size_t start = html.find("<table id=\"" + id + "\"");
  if (start == std::string::npos) return rows;
  size_t end = html.find("</table>", start);
  size_t body = html.find("<tbody>", start);
  if (end == std::string::npos || body == std::string::npos || body > end) return rows;
  for (size_t tr = html.find("<tr", body); tr != std::string::npos && tr < end; tr = html.find("<tr", tr + 3)) {
    size_t tr_end = html.find("</tr>", tr);
    std::vector<std::string> cells;
    for (size_t td = html.find("<td", tr); td != std::string::npos && td < tr_end; td = html.find("<td", td + 3)) {
      size_t open_end = html.find('>', td);
      size_t close = html.find("</td>", open_end);
      cells.push_back(text_of(html.substr(open_end + 1, close - open_end - 1)));
    }
    rows.push_back(cells);
  }
  return rows;
}

// Element names a page may hold; anything else means a name became markup.
inline bool only_own_elements(const std::string& html, std::string* stray) {
  static const char* const kOwn[] = {"!DOCTYPE", "html", "head", "meta", "title", "style", "body", "main",
                                     "header", "h1", "h2", "p", "b", "div", "table", "thead", "tbody",
                                     "tr", "th", "td", "span", "a", "footer"};
  for (size_t lt = html.find('<'); lt != std::string::npos; lt = html.find('<', lt + 1)) {
    size_t from = lt + 1 + (html.compare(lt + 1, 1, "/") == 0 ? 1 : 0);
    size_t to = html.find_first_of(" >", from);
    std::string name = html.substr(from, to - from);
    if (std::find_if(std::begin(kOwn), std::end(kOwn), [&](const char* own) { return name == own; }) ==
        std::end(kOwn)) {
      *stray = html.substr(lt, 40);
      return false;
    }
  }
  return true;
}

inline bool valid_utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (more < 0 || s.size() - i <= static_cast<size_t>(more)) return false;
    for (int k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += 1 + more;
  }
  return true;
}

// ---- The browser.

struct Width {
  const char* name;
  int width, height;
};
constexpr Width kDesktop = {"desktop", 1280, 900};
constexpr Width kPhone = {"phone", 390, 844};

class Browser {
 public:
  Browser() : program_(find_program("chromium")) {}
  bool found() const { return !program_.empty(); }

  // What the browser made of `url` at `w`: its DOM, or its screenshot into `png`.
  std::optional<std::string> dump_dom(const std::string& url, const Width& w, const std::string& work,
                                      bool file_access = false) {
    std::string out = work + "dom-" + w.name + ".html";
    std::vector<std::string> argv = base_args(work, w);
    if (file_access) argv.push_back("--allow-file-access-from-files");
    argv.push_back("--dump-dom");
    argv.push_back(url);
    if (run_program(argv, out, work + "chromium.err", kBrowserTimeoutMs) != 0) return std::nullopt;
    return read(out);
  }
  bool screenshot(const std::string& url, const Width& w, const std::string& work, const std::string& png) {
    std::vector<std::string> argv = base_args(work, w);
    argv.push_back("--screenshot=" + png);
    argv.push_back(url);
    return run_program(argv, "", work + "chromium.err", kBrowserTimeoutMs) == 0;
  }

 private:
  std::vector<std::string> base_args(const std::string& work, const Width& w) {
    // A fresh profile for every run: nothing of one run reaches the next.
    std::string profile = work + "profile-" + std::to_string(++runs_);
    std::vector<std::string> argv = {program_, "--headless"};
    if (geteuid() == 0) argv.push_back("--no-sandbox");  // Chromium's sandbox refuses root
    for (const char* flag : {"--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                             "--disable-component-update", "--disable-sync", "--hide-scrollbars"})
      argv.push_back(flag);
    argv.push_back("--user-data-dir=" + profile);
    argv.push_back("--window-size=" + std::to_string(w.width) + "," + std::to_string(w.height));
    return argv;
  }
  static std::string read(const std::string& path) {
    std::string bytes;
    read_whole_file(path, NO_FILE_LIMIT, &bytes);
    return bytes;
  }
  std::string program_;
  int runs_ = 0;
};

}  // namespace harness
