#include "kestro/server/data_reader.hpp"

#include <cstdint>
#include <vector>

#include "kestro/client/protocol.hpp"
#include "kestro/python/errors.hpp"
#include "kestro/python/imports.hpp"
#include "kestro/server/key_budget.hpp"

namespace kestro::server {
namespace {

// Shared references let a few hundred bytes stand for more JSON than fits in any memory.
constexpr std::size_t kUnfoldedBytesAllowed = 64 << 20;
constexpr std::size_t kUnfoldedBytesPerInputByte = 256;

// Named as in pickletools.
enum class Opcode : unsigned char {
  kMark = '(',
  kEmptyTuple = ')',
  kStop = '.',
  kPop = '0',
  kPopMark = '1',
  kBinBytes = 'B',
  kShortBinBytes = 'C',
  kBinFloat = 'G',
  kBinInt = 'J',
  kBinInt1 = 'K',
  kBinInt2 = 'M',
  kNone = 'N',
  kBinUnicode = 'X',
  kEmptyList = ']',
  kAppend = 'a',
  kAppends = 'e',
  kBinGet = 'h',
  kLongBinGet = 'j',
  kSetItem = 's',
  kTuple = 't',
  kSetItems = 'u',
  kEmptyDict = '}',
  kProto = 0x80,
  kTuple1 = 0x85,
  kTuple2 = 0x86,
  kTuple3 = 0x87,
  kNewTrue = 0x88,
  kNewFalse = 0x89,
  kLong1 = 0x8a,
  kLong4 = 0x8b,
  kShortBinUnicode = 0x8c,
  kBinUnicode8 = 0x8d,
  kBinBytes8 = 0x8e,
  kMemoize = 0x94,
  kFrame = 0x95,
};

template <class... Parts>
[[noreturn]] void refuse(const Parts&... reason) {
  fail(global("pickle").attr("UnpicklingError"), reason...);
}

class Input {
 public:
  explicit Input(std::string_view bytes) : rest_(bytes) {}

  void expect(std::uint64_t count) const {
    if (count > rest_.size()) refuse("the data ends too early");
  }

  std::string_view take(std::uint64_t count) {
    expect(count);
    const std::string_view taken = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return taken;
  }

  // An unsigned little-endian number of `width` bytes.
  std::uint64_t number(int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) value |= byte() << 8 * i;
    return value;
  }

  // Bytes that follow their count.
  std::string_view counted(int width) { return take(number(width)); }

  double big_endian_double() { return PyFloat_Unpack8(take(8).data(), /*le=*/0); }

  Opcode opcode() { return static_cast<Opcode>(byte()); }

 private:
  std::uint64_t byte() { return static_cast<unsigned char>(take(1).front()); }

  std::string_view rest_;
};

Object make_integer(std::string_view twos_complement) {
  return global("int").call("from_bytes", py::bytes(twos_complement), "little", "signed"_a = true);
}

// Pickle's stack machine, without the instructions that import, call or build anything else. It
// never recurses, so no depth of nesting can exhaust the stack.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : input_(bytes), keys_(bytes.size()) {}

  Object read() {
    const std::uint64_t protocol = input_.opcode() == Opcode::kProto ? input_.number(1) : 0;
    if (protocol != 4 && protocol != 5) refuse("only protocols 4 and 5 are read");
    for (Opcode opcode; (opcode = input_.opcode()) != Opcode::kStop;) execute(opcode);
    return top();
  }

 private:
  using Items = std::vector<Object>;

  void execute(Opcode opcode) {
    switch (opcode) {
      using enum Opcode;
      case kNone: return push(Object());
      case kNewTrue: return push(true);
      case kNewFalse: return push(false);
      case kBinInt1: return push(py::int_(input_.number(1)));
      case kBinInt2: return push(py::int_(input_.number(2)));
      case kBinInt: return push(py::int_(static_cast<std::int32_t>(input_.number(4))));
      case kLong1: return push(make_integer(input_.counted(1)));
      case kLong4: return push(make_integer(input_.counted(4)));
      case kBinFloat: return push(py::float_(input_.big_endian_double()));
      case kShortBinUnicode: return push(from_utf8(input_.counted(1)));
      case kBinUnicode: return push(from_utf8(input_.counted(4)));
      case kBinUnicode8: return push(from_utf8(input_.counted(8)));
      case kShortBinBytes: return push(py::bytes(input_.counted(1)));
      case kBinBytes: return push(py::bytes(input_.counted(4)));
      case kBinBytes8: return push(py::bytes(input_.counted(8)));

      case kEmptyTuple: return push_tuple({});
      case kTuple1: return push_tuple(pop(1));
      case kTuple2: return push_tuple(pop(2));
      case kTuple3: return push_tuple(pop(3));
      case kTuple: return push_tuple(pop_to_mark());
      case kEmptyList: return push(make_list());
      case kAppend: return extend_list(pop(1));
      case kAppends: return extend_list(pop_to_mark());
      case kEmptyDict: return push(make_dict());
      case kSetItem: return extend_map(pop(2));
      case kSetItems: return extend_map(pop_to_mark());

      case kMemoize: return memo_.push_back(top());
      case kBinGet: return recall(input_.number(1));
      case kLongBinGet: return recall(input_.number(4));
      case kMark: return marks_.push_back(stack_.size());
      case kPop: return void(pop(1));
      case kPopMark: return void(pop_to_mark());
      case kFrame: return input_.expect(input_.number(8));
      default: refuse("opcode ", static_cast<int>(opcode), " does not build plain data");
    }
  }

  void push(Object value) { stack_.push_back(std::move(value)); }

  // What lies below the innermost mark is out of reach.
  void require(std::size_t count) const {
    const std::size_t floor = marks_.empty() ? 0 : marks_.back();
    if (stack_.size() - floor < count) refuse("the stack runs empty");
  }

  const Object& top() const {
    require(1);
    return stack_.back();
  }

  Items pop(std::size_t count) {
    require(count);
    Items items(stack_.end() - count, stack_.end());
    stack_.resize(stack_.size() - count);
    return items;
  }

  Items pop_to_mark() {
    if (marks_.empty()) refuse("a mark is missing");
    Items items = pop(stack_.size() - marks_.back());
    marks_.pop_back();
    return items;
  }

  void recall(std::uint64_t index) {
    if (index >= memo_.size()) refuse("a reference leads nowhere");
    push(memo_[index]);
  }

  void push_tuple(const Items& items) {
    const py::tuple tuple(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) tuple[i] = items[i];
    push(tuple);
  }

  void extend_list(const Items& items) {
    if (!py::isinstance<py::list>(top())) refuse("items are added to what is not a list");
    py::list list = top();
    for (const Object& item : items) list.append(item);
  }

  void extend_map(const Items& items) {
    const Object& map = top();
    if (!py::isinstance<py::dict>(map) || items.size() % 2 != 0) refuse("a map is malformed");
    for (std::size_t i = 0; i < items.size(); i += 2) {
      const std::size_t size = py::len(map);
      if (!keys_.admits(items[i])) refuse("map keys are too costly to hash");
      map.set_item(items[i], items[i + 1]);
      // Pickle never repeats a key, and each repetition would compare it in full.
      if (py::len(map) == size) refuse("a map repeats a key");
    }
  }

  Input input_;
  KeyBudget keys_;
  Items stack_;
  Items memo_;
  std::vector<std::size_t> marks_;
};

}  // namespace

Object read_record_source(const Object& pickled) {
  const Object record = Reader(bytes_view(pickled)).read();
  Object source = record[protocol::kSourceKey];
  if (!source.is_text()) refuse("the record's source is not text");
  return source;
}

Object read_value(const Object& pickled) {
  const std::string_view bytes = bytes_view(pickled);
  Object value = Reader(bytes).read();
  if (unfolds_beyond(value, kUnfoldedBytesAllowed + kUnfoldedBytesPerInputByte * bytes.size())) {
    refuse("the value repeats its parts too often");
  }
  return value;
}

void write_value(const Object& value, const Object& file) {
  const Object pickle = global("pickle");
  if (!unfolds_beyond(value, kUnfoldedBytesAllowed)) return void(pickle.call("dump", value, file));
  // The JSON reader shares equal keys. Spelled out, they cannot look like an attack to read_value.
  const Object pickler = pickle.call("Pickler", file);
  pickler.set_attr("fast", true);
  pickler.call("dump", value);
}

}  // namespace kestro::server
