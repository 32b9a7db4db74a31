// Exchange files written apart, joined into one by their text: the entities of each renumbered to follow those of
// the files before.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/kernel.h"

namespace kernel {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The position of the quote that closes the string opened at `open` (a quote inside a string is written twice), or
// the text's size when the string does not close.
std::size_t StringEnd(std::string_view text, std::size_t open) {
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] != '\'') continue;
    if (i + 1 < text.size() && text[i + 1] == '\'') {
      ++i;
      continue;
    }
    return i;
  }
  return text.size();
}

// The statements of `text`, each from its first character that is no blank to its ';', split at every ';' outside
// strings and comments (/* ... */). What follows the last ';' must be blank.
std::vector<std::string_view> Statements(std::string_view text, std::size_t part) {
  std::vector<std::string_view> statements;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (start == std::string_view::npos) {
      if (IsBlank(c)) continue;
      start = i;
    }
    if (c == '\'') {
      i = StringEnd(text, i);
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      i = std::min(text.find("*/", i + 2), text.size()) + 1;
    } else if (c == ';') {
      statements.push_back(text.substr(start, i + 1 - start));
      start = std::string_view::npos;
    }
  }
  if (start != std::string_view::npos) {
    throw KernelError("cannot join the parts of a STEP file: part " + std::to_string(part + 1) +
                      " ends inside a statement");
  }
  return statements;
}

// An entity instance of the data section: "#id = body;".
struct Entity {
  std::uint64_t id = 0;
  std::string_view body;  // from the first character after '=' up to and including the ';'
  std::string_view type;  // the body's first keyword, empty for a complex instance
};

// The number written at `text[i]`, with `i` moved past its digits.
std::uint64_t NumberAt(std::string_view text, std::size_t& i) {
  std::uint64_t value = 0;
  const std::size_t first = i;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    if (i - first >= 18) throw KernelError("cannot join the parts of a STEP file: an entity number is too large");
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  return value;
}

Entity EntityOf(std::string_view statement, std::size_t part) {
  const auto refuse = [part, statement] {
    return KernelError("cannot join the parts of a STEP file: part " + std::to_string(part + 1) +
                       " holds a statement that is no entity instance: " +
                       std::string(statement.substr(0, std::min<std::size_t>(statement.size(), 40))));
  };
  if (statement.size() < 2 || statement[0] != '#' || !IsDigit(statement[1])) throw refuse();
  std::size_t i = 1;
  Entity entity;
  entity.id = NumberAt(statement, i);
  while (i < statement.size() && IsBlank(statement[i])) ++i;
  if (i == statement.size() || statement[i] != '=') throw refuse();
  entity.body = statement.substr(i + 1);
  std::size_t k = 0;
  while (k < entity.body.size() && IsBlank(entity.body[k])) ++k;
  std::size_t end = k;
  while (end < entity.body.size() && (entity.body[end] == '_' || (entity.body[end] >= 'A' && entity.body[end] <= 'Z') ||
                                      IsDigit(entity.body[end]))) {
    ++end;
  }
  entity.type = entity.body.substr(k, end - k);
  return entity;
}

// The sections of one file: the statements up to and including "DATA;", and the entities up to the "ENDSEC;" that
// closes the data section, which must be followed by "END-ISO-10303-21;" alone.
struct FileSections {
  std::vector<std::string_view> header;
  std::vector<Entity> entities;
};

FileSections SectionsOf(std::string_view text, std::size_t part) {
  const std::vector<std::string_view> statements = Statements(text, part);
  FileSections file;
  std::size_t i = 0;
  for (; i < statements.size(); ++i) {
    file.header.push_back(statements[i]);
    if (statements[i] == "DATA;") break;
  }
  if (i == statements.size() || statements.front() != "ISO-10303-21;") {
    throw KernelError("cannot join the parts of a STEP file: part " + std::to_string(part + 1) +
                      " is no exchange file with a data section");
  }
  for (++i; i < statements.size() && statements[i] != "ENDSEC;"; ++i) {
    file.entities.push_back(EntityOf(statements[i], part));
  }
  if (i + 2 != statements.size() || statements[i + 1] != "END-ISO-10303-21;") {
    throw KernelError("cannot join the parts of a STEP file: part " + std::to_string(part + 1) +
                      " does not end with its data section");
  }
  return file;
}

// The entities that say what the file is made for: one per file, the same in every part that one writer wrote. The
// context comes first, since the protocol definition refers to it.
constexpr std::string_view kKeptOnce[] = {"APPLICATION_CONTEXT", "APPLICATION_PROTOCOL_DEFINITION"};

bool KeptOnce(std::string_view type) {
  return std::find(std::begin(kKeptOnce), std::end(kKeptOnce), type) != std::end(kKeptOnce);
}

// Appends `body` with each reference outside strings renumbered by `numbers`; false, with nothing appended, when
// `body` refers to an entity that `numbers` does not hold.
bool AppendRenumbered(std::string_view body, const std::unordered_map<std::uint64_t, std::uint64_t>& numbers,
                      std::string& out) {
  const std::size_t size = out.size();
  std::size_t copied = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\'') {
      i = StringEnd(body, i);
    } else if (body[i] == '#' && i + 1 < body.size() && IsDigit(body[i + 1])) {
      std::size_t end = i + 1;
      const auto number = numbers.find(NumberAt(body, end));
      if (number == numbers.end()) {
        out.resize(size);
        return false;
      }
      out.append(body.substr(copied, i + 1 - copied));
      out += std::to_string(number->second);
      copied = end;
      i = end - 1;
    }
  }
  out.append(body.substr(copied));
  return true;
}

// The entities of the parts as they are joined: numbered from 1 on in the order they come, the application context
// and protocol written once.
class JoinedEntities {
 public:
  // Appends the entities of `file`, the part at `position`, renumbered to follow those appended before.
  void Append(const FileSections& file, std::size_t position, std::string& out) {
    const auto refuse = [position](const std::string& what) {
      return KernelError("cannot join the parts of a STEP file: part " + std::to_string(position + 1) + " " + what);
    };
    std::unordered_map<std::uint64_t, std::uint64_t> numbers;
    numbers.reserve(file.entities.size());
    const std::vector<bool> dropped = DropKeptOnce(file, numbers);
    for (std::size_t e = 0; e < file.entities.size(); ++e) {
      if (!dropped[e] && !numbers.emplace(file.entities[e].id, next_++).second) {
        throw refuse("numbers two entities #" + std::to_string(file.entities[e].id));
      }
    }
    for (std::size_t e = 0; e < file.entities.size(); ++e) {
      if (dropped[e]) continue;
      const Entity& entity = file.entities[e];
      const std::uint64_t id = numbers.at(entity.id);
      out += '#';
      out += std::to_string(id);
      out += " =";
      const std::size_t body_start = out.size();
      if (!AppendRenumbered(entity.body, numbers, out)) {
        throw refuse("refers from #" + std::to_string(entity.id) + " to an entity it does not hold");
      }
      if (KeptOnce(entity.type)) kept_once_.emplace(out.substr(body_start), id);
      out += '\n';
    }
  }

 private:
  // Which of the file's entities are an application context or protocol the same as one written before: each is
  // dropped, and references to it go to that one.
  std::vector<bool> DropKeptOnce(const FileSections& file,
                                 std::unordered_map<std::uint64_t, std::uint64_t>& numbers) const {
    std::vector<bool> dropped(file.entities.size(), false);
    for (const std::string_view type : kKeptOnce) {
      for (std::size_t e = 0; e < file.entities.size(); ++e) {
        if (file.entities[e].type != type) continue;
        std::string body;
        if (!AppendRenumbered(file.entities[e].body, numbers, body)) continue;
        const auto same = kept_once_.find(body);
        if (same == kept_once_.end()) continue;
        numbers.emplace(file.entities[e].id, same->second);
        dropped[e] = true;
      }
    }
    return dropped;
  }

  std::uint64_t next_ = 1;
  // The application context and protocol written so far, by their renumbered bodies.
  std::unordered_map<std::string, std::uint64_t> kept_once_;
};

}  // namespace

std::string JoinStepTexts(const std::vector<std::string_view>& texts) {
  if (texts.empty()) throw KernelError("cannot join the parts of a STEP file: there are none");
  std::string out;
  std::size_t total = 0;
  for (const std::string_view text : texts) total += text.size();
  out.reserve(total + total / 16);

  JoinedEntities joined;
  for (std::size_t part = 0; part < texts.size(); ++part) {
    const FileSections file = SectionsOf(texts[part], part);
    if (part == 0) {
      for (const std::string_view statement : file.header) {
        out.append(statement);
        out += '\n';
      }
    }
    joined.Append(file, part, out);
  }
  out += "ENDSEC;\nEND-ISO-10303-21;\n";
  return out;
}

}  // namespace kernel
