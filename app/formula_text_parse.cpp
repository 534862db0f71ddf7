/*
 * Turns formula text into stack code. ReadToken splits the text into tokens on demand. TParser
 * builds a tree of TNode linked by index, using recursive descent and folding constants as it
 * goes. Emit then walks that tree from its root into TFormulaCode steps and tracks the stack depth
 * the code needs. A syntax error is thrown as EFormulaSyntax with a character column, what was
 * expected and a description of what was found, and FormatFormulaError turns it into the text, a
 * caret line and the message. The parser holds only the current token and reads the next on each
 * Advance, so the text must outlive it.
 */
#include "app/formula_operations.h"
#include "app/formula_text.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

// The message is built from the arguments before they are moved into the fields, since the base
// class is initialised before the members.
EFormulaSyntax::EFormulaSyntax(int32_t Column, std::string Expected, std::string Found)
    : Exception("expected " + Expected + ", found " + Found),
      column_(Column),
      expected_(std::move(Expected)),
      found_(std::move(Found)) {}

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; every other byte starts a character.
bool IsContinuationByte(char C) { return (static_cast<unsigned char>(C) & 0xC0) == 0x80; }

// Columns count characters, so that a caret stands under the right one when
// the text holds UTF-8 beyond ASCII.
int32_t ColumnOf(std::string_view Text, size_t Offset) {
  // Offset is a byte offset no greater than Text.size(), and the result is the 0-based count of
  // characters before it; for example, in "é+" (é takes two bytes) offset 2 gives column 1.
  return int32_t(std::count_if(Text.begin(), Text.begin() + Offset,
                               [](char c) { return !IsContinuationByte(c); }));
}

// Blanks are tested directly as the six C whitespace characters, so no locale setting changes
// them.
bool IsBlank(char C) {
  return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\v' || C == '\f';
}
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
// Only ASCII letters and '_' start a name; bytes above 0x7F become Other tokens.
bool IsLetter(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_'; }
// Returns 0 to 15 for a hexadecimal digit and -1 for any other byte; decimal reading uses it too,
// as it gives the same value for '0' to '9'.
int HexDigit(char C) {
  if (IsDigit(C)) return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// One token as ReadToken found it; Text views the formula's own bytes and is empty for End.
struct TToken {
  enum TKind { End, Number, Name, Symbol, Other } Kind = End;
  size_t Start = 0;
  std::string_view Text;
  // A Name in lower case: keywords are compared in any case.
  std::string Lower;
  // Set only for Number tokens, already wrapped to 32 bits.
  int32_t Value = 0;
  // A Number that cannot be read: what was expected, and where.
  std::string Problem;
  size_t ProblemAt = 0;
};

// Reads the token at Offset. Numbers above 32 bits and a '$' without digits
// still make a Number token, carrying the problem, so that the parser can
// report them only where a number is allowed.
TToken ReadToken(std::string_view Text, size_t Offset) {
  while (Offset < Text.size() && IsBlank(Text[Offset])) ++Offset;
  TToken t;
  t.Start = Offset;
  // At the end Kind stays End with empty Text, so Advance on such a token reads End again.
  if (Offset == Text.size()) return t;
  size_t end = Offset + 1;
  const char c = Text[Offset];
  if (IsDigit(c) || c == '$') {
    t.Kind = TToken::Number;
    const bool hex = c == '$';
    const uint64_t base = hex ? 16 : 10;
    // A decimal literal rereads its first digit in the loop, while a hex one starts after the '$'.
    if (!hex) end = Offset;
    uint64_t value = 0;
    bool tooLarge = false;
    for (; end < Text.size() && (hex ? HexDigit(Text[end]) >= 0 : IsDigit(Text[end])); ++end) {
      value = value * base + uint64_t(HexDigit(Text[end]));
      tooLarge = tooLarge || value > 0xFFFFFFFFu;
      // Once past 32 bits the value is held at 2^32, so any number of further digits cannot
      // overflow 64 bits; tooLarge has already recorded it.
      value = std::min<uint64_t>(value, uint64_t(1) << 32);
    }
    // Literals take all 32 bits, so $FFFFFFFF is -1 and $80000000 the least
    // integer, as in the x86 registers.
    t.Value = formula_ops::Wrap(uint32_t(value));
    // A '$' with no digit: in "$g" the problem points at the 'g', one byte past the '$'.
    if (hex && end == Offset + 1) {
      t.Problem = "hexadecimal digits after '$'";
      t.ProblemAt = end;
    } else if (tooLarge) {
      t.Problem =
          hex ? "a number no greater than $FFFFFFFF" : "a number no greater than 4294967295";
      // For a value too large, e.g. 4294967296, which reaches 2^32, the caret goes at the number's
      // first character.
      t.ProblemAt = Offset;
    }
  } else if (IsLetter(c)) {
    t.Kind = TToken::Name;
    while (end < Text.size() && (IsLetter(Text[end]) || IsDigit(Text[end]))) ++end;
    for (size_t i = Offset; i < end; ++i)
      t.Lower += Text[i] >= 'A' && Text[i] <= 'Z' ? char(Text[i] - 'A' + 'a') : Text[i];
  } else if (std::string_view("+-*/()[],").find(c) != std::string_view::npos) {
    // Each symbol is a single byte, so "**" is two tokens.
    t.Kind = TToken::Symbol;
  } else {
    t.Kind = TToken::Other;
    while (end < Text.size() && IsContinuationByte(Text[end])) ++end;
  }
  t.Text = Text.substr(Offset, end - Offset);
  return t;
}

// What the error message says was found instead.
std::string Describe(const TToken& T) {
  if (T.Kind == TToken::End) return "the end of the formula";
  const auto first = static_cast<unsigned char>(T.Text[0]);
  // Control bytes and DEL are named by code instead of quoted, e.g. byte 1 becomes "the character
  // 0x01", so the message never holds an invisible byte.
  if (first < 0x20 || first == 0x7F) {
    char code[24];
    std::snprintf(code, sizeof code, "the character 0x%02X", first);
    return code;
  }
  return "'" + std::string(T.Text) + "'";
}

// The tree of a formula; every node of constant operands is folded into a
// PushConst as it is made.
struct TNode {
  TFormulaOp Op;
  // Read only for PushConst, where it is the constant.
  int32_t Value = 0;
  // Indexes into Nodes, and children are always made before their parent; Left < 0 marks a leaf,
  // Right < 0 a one-operand node such as Negate or CosTab.
  int32_t Left = -1, Right = -1;
};

struct TFunction {
  std::string_view Name;
  TFormulaOp Op;
  int Arguments;
};
// Looked up by lower-case name in Operand; Arguments is 1 or 2 and chooses between one argument
// and two separated by a comma.
constexpr TFunction kFunctions[] = {
    {"min", TFormulaOp::Min, 2},
    {"max", TFormulaOp::Max, 2},
    {"abs", TFormulaOp::Abs, 1},
    {"clamp", TFormulaOp::Clamp, 1},
};

struct TOperator {
  std::string_view Text;
  TFormulaOp Op;
};
// Word operators share the level of their symbols, so "and" binds like "*" while "or" and "xor"
// bind like "+": "x or y and 1" parses as x or (y and 1).
constexpr TOperator kMultiplicative[] = {
    {"*", TFormulaOp::Multiply},     {"/", TFormulaOp::Divide}, {"div", TFormulaOp::Divide},
    {"mod", TFormulaOp::Modulo},     {"and", TFormulaOp::And},  {"shl", TFormulaOp::ShiftLeft},
    {"shr", TFormulaOp::ShiftRight},
};
constexpr TOperator kAdditive[] = {
    {"+", TFormulaOp::Add},
    {"-", TFormulaOp::Subtract},
    {"or", TFormulaOp::Or},
    {"xor", TFormulaOp::Xor},
};

constexpr std::string_view kOperand = "a number, x, y, cosTab, min, max, abs, clamp or '('";

// Recursive descent with one token of lookahead: Additive calls Multiplicative, then Unary, then
// Operand, and brackets and calls re-enter Additive. Each level returns the index of the node it
// built in Nodes. nesting_ counts open brackets, calls and signs against kFormulaMaxNesting, and
// because only these re-enter, it also bounds the recursion depth.
class TParser {
public:
  // The first token is read at construction, so token_ is always the next one to consume.
  explicit TParser(std::string_view Text) : text_(Text), token_(ReadToken(Text, 0)) {}

  // The whole text as one formula; returns its root node.
  int32_t Formula() {
    const int32_t root = Additive();
    // Trailing tokens, e.g. the 'y' in "x y", are rejected here instead of ignored.
    if (token_.Kind != TToken::End) Fail("an operator or the end of the formula");
    return root;
  }

  std::vector<TNode> Nodes;

private:
  template <size_t N>
  const TOperator* Operator(const TOperator (&Table)[N]) const {
    // Number and Other tokens spell nothing and match no operator, which ends the caller's loop.
    const std::string_view spelled = token_.Kind == TToken::Name ? std::string_view(token_.Lower)
                                     : token_.Kind == TToken::Symbol ? token_.Text
                                                                     : std::string_view();
    for (const TOperator& o : Table)
      if (o.Text == spelled) return &o;
    return nullptr;
  }

  int32_t Additive() {
    // Operators loop instead of recursing, so they associate to the left: "8-2-1" is (8-2)-1,
    // folded into one constant.
    int32_t left = Multiplicative();
    while (const TOperator* o = Operator(kAdditive)) {
      Advance();
      left = Binary(o->Op, left, Multiplicative());
    }
    return left;
  }

  int32_t Multiplicative() {
    int32_t left = Unary();
    while (const TOperator* o = Operator(kMultiplicative)) {
      Advance();
      left = Binary(o->Op, left, Unary());
    }
    return left;
  }

  int32_t Unary() {
    if (IsSymbol('-') || IsSymbol('+')) {
      const bool negate = IsSymbol('-');
      // Each sign counts as a nesting level, entered before Advance so that a sign going too deep
      // is the token the error points at.
      Enter();
      Advance();
      const int32_t operand = Unary();
      --nesting_;
      // Unary plus builds no node; minus on a constant folds, so -5 becomes one PushConst.
      return negate ? OneOperand(TFormulaOp::Negate, operand) : operand;
    }
    return Operand();
  }

  int32_t Operand() {
    if (token_.Kind == TToken::Number) {
      // A problem recorded by ReadToken is raised only here, where a number is allowed, at the
      // column it recorded.
      if (!token_.Problem.empty())
        throw EFormulaSyntax(ColumnOf(text_, token_.ProblemAt), token_.Problem, Describe(token_));
      const int32_t value = token_.Value;
      Advance();
      return Constant(value);
    }
    if (IsSymbol('(')) {
      // Taken before Open advances past the '(', so the error for a missing ')' can name where the
      // bracket opened.
      const int32_t open = ColumnOf(text_, token_.Start);
      Open('(', "'('");
      const int32_t inner = Additive();
      Expect(')', "')' to match the '(' at column " + std::to_string(open));
      --nesting_;
      return inner;
    }
    if (token_.Kind != TToken::Name) Fail(std::string(kOperand));
    // x and y match in any case, like every keyword.
    if (token_.Lower == "x" || token_.Lower == "y") {
      const TFormulaOp op = token_.Lower == "x" ? TFormulaOp::PushX : TFormulaOp::PushY;
      Advance();
      return Add({op});
    }
    if (token_.Lower == "costab") {
      Advance();
      Open('[', "'[' after cosTab");
      const int32_t index = Additive();
      Expect(']', "']' after the index of cosTab");
      --nesting_;
      // The index is the node's only operand, so Emit handles it as a one-operand node.
      return Add({TFormulaOp::CosTab, 0, index});
    }
    for (const TFunction& f : kFunctions) {
      if (token_.Lower != f.Name) continue;
      const std::string name(f.Name);
      Advance();
      Open('(', "'(' after " + name);
      const int32_t first = Additive();
      int32_t node;
      if (f.Arguments == 1) {
        Expect(')', "')' after the argument of " + name);
        node = OneOperand(f.Op, first);
      } else {
        Expect(',', "',' between the arguments of " + name);
        const int32_t second = Additive();
        Expect(')', "')' after the arguments of " + name);
        // Two-argument functions fold like binary operators when both arguments are constant.
        node = Binary(f.Op, first, second);
      }
      --nesting_;
      return node;
    }
    // A name that is neither x, y, cosTab nor a listed function ends here.
    Fail(std::string(kOperand));
  }

  bool IsSymbol(char C) const { return token_.Kind == TToken::Symbol && token_.Text[0] == C; }

  // The next read starts right after the current token's bytes.
  void Advance() { token_ = ReadToken(text_, token_.Start + token_.Text.size()); }

  void Expect(char Symbol, const std::string& What) {
    if (!IsSymbol(Symbol)) Fail(What);
    Advance();
  }

  // An opening bracket, one level deeper.
  void Open(char Symbol, const std::string& What) {
    if (!IsSymbol(Symbol)) Fail(What);
    Enter();
    Advance();
  }

  // One level deeper into brackets, a call or a sign.
  void Enter() {
    if (++nesting_ > kFormulaMaxNesting)
      Fail("at most " + std::to_string(kFormulaMaxNesting) + " nested brackets, calls and signs");
  }

  [[noreturn]] void Fail(const std::string& Expected) const {
    // Both the column and the found text come from the current token, so callers fail before
    // advancing past the offending token.
    throw EFormulaSyntax(ColumnOf(text_, token_.Start), Expected, Describe(token_));
  }

  // Nodes refer to each other by index, so indices stay valid as the vector grows and reallocates.
  int32_t Add(TNode Node) {
    Nodes.push_back(Node);
    return int32_t(Nodes.size() - 1);
  }

  int32_t Constant(int32_t Value) { return Add({TFormulaOp::PushConst, Value}); }

  bool IsConstant(int32_t Node) const { return Nodes[size_t(Node)].Op == TFormulaOp::PushConst; }

  // A constant operand is replaced by a new constant node; the old one stays in Nodes
  // unreferenced, and Emit never reaches it since it walks only from the root.
  int32_t OneOperand(TFormulaOp Op, int32_t Operand) {
    if (IsConstant(Operand))
      return Constant(formula_ops::Apply(Op, Nodes[size_t(Operand)].Value, 0));
    return Add({Op, 0, Operand});
  }

  // Folds only when both sides are constant; a single constant side is later taken by Emit as an
  // immediate operand.
  int32_t Binary(TFormulaOp Op, int32_t Left, int32_t Right) {
    if (IsConstant(Left) && IsConstant(Right))
      return Constant(
          formula_ops::Apply(Op, Nodes[size_t(Left)].Value, Nodes[size_t(Right)].Value));
    return Add({Op, 0, Left, Right});
  }

  std::string_view text_;
  TToken token_;
  int32_t nesting_ = 0;
};

// Appends the steps of Node to Code; Height is the stack's height before
// and after them.
void Emit(const std::vector<TNode>& Nodes, int32_t Node, TFormulaCode& Code, int32_t& Height) {
  // Every node leaves one value on the stack: a leaf pushes, a one-operand node works on the top
  // in place, a binary node with a constant side takes that constant as an immediate, and only two
  // computed operands pop one. For "x*y+1" this emits PushX, PushY, Multiply, then Add with
  // ValueRight 1, and Depth is 2.
  const TNode& n = Nodes[size_t(Node)];
  auto step = [&](TFormulaStep Step) { Code.Steps.push_back(Step); };
  if (n.Left < 0) {
    step({n.Op, TFormulaStep::Stacked, n.Value});
    Code.Depth = std::max(Code.Depth, ++Height);
  } else if (n.Right < 0) {
    Emit(Nodes, n.Left, Code, Height);
    step({n.Op});
  } else if (Nodes[size_t(n.Right)].Op == TFormulaOp::PushConst) {
    Emit(Nodes, n.Left, Code, Height);
    step({n.Op, TFormulaStep::ValueRight, Nodes[size_t(n.Right)].Value});
  } else if (Nodes[size_t(n.Left)].Op == TFormulaOp::PushConst) {
    Emit(Nodes, n.Right, Code, Height);
    // The constant left operand goes in ValueLeft so that order is kept for operations such as
    // subtract: 10-x runs Op(10, x).
    step({n.Op, TFormulaStep::ValueLeft, Nodes[size_t(n.Left)].Value});
  } else {
    Emit(Nodes, n.Left, Code, Height);
    Emit(Nodes, n.Right, Code, Height);
    step({n.Op});
    // Two stacked operands become one.
    --Height;
  }
}

}  // namespace

TFormulaCode CompileFormula(std::string_view Text) {
  // Length is checked in characters before parsing, and the error is placed at the limit's column.
  if (ColumnOf(Text, Text.size()) > kFormulaMaxLength)
    throw EFormulaSyntax(
        kFormulaMaxLength,
        "a formula of at most " + std::to_string(kFormulaMaxLength) + " characters",
        std::to_string(ColumnOf(Text, Text.size())) + " characters");
  TParser parser(Text);
  const int32_t root = parser.Formula();
  TFormulaCode code;
  int32_t height = 0;
  // Height starts at 0 and ends at 1, and code.Depth becomes the most slots any step needs.
  Emit(parser.Nodes, root, code, height);
  return code;
}

std::string FormatFormulaError(std::string_view Text, const EFormulaSyntax& Error) {
  std::string line, caret;
  int32_t column = 0;
  // column counts characters, not bytes, to match Error.Column. The caret line gets one blank per
  // character before the error, or a tab where the text has one, so it stays aligned after tab
  // stops. For "1 + $" the problem is at column 5, giving five blanks and the caret just past the
  // '$'.
  for (char c : Text) {
    // Line breaks would split the formula from its caret.
    line += IsBlank(c) && c != '\t' ? ' ' : c;
    if (!IsContinuationByte(c) && column++ < Error.Column()) caret += c == '\t' ? '\t' : ' ';
  }
  return line + '\n' + caret + "^\n" + Error.Message() + '\n';
}
