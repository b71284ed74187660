/*
 * Maps each control-word name to a Command. Fixed tables of names, with their code points, atom
 * classes, styles, space factors, accent shapes or construct kinds, are poured into one hash map
 * on the first lookup. find_command serves every lookup from that map. limits_for_code_point
 * decides from a code point alone, and vocabulary_size sums the table lengths. Each table fills
 * only the Command fields its kind uses and leaves the rest at their defaults.
 */
#include "math/vocabulary.h"

#include <array>
#include <unordered_map>

namespace tarnwick::math {

namespace {

// The name is a string_view into a string literal, so it stays valid for the whole program and can
// key the map directly.
struct SymbolEntry {
  std::string_view name;
  char32_t code_point;
  AtomClass atom_class;
};

// Names are case-sensitive, so "Delta" and "delta" are distinct rows. Several names share a code
// point and class, such as "ge" and "geq" or "ne" and "neq", so either spelling gives the same
// Command payload. "dots" and "ldots" share a code point but not a class: Inner versus Punct.
constexpr SymbolEntry kSymbols[] = {
    {"Box", 0x25A1, AtomClass::Ord},
    {"Delta", 0x0394, AtomClass::Ord},
    {"Gamma", 0x0393, AtomClass::Ord},
    {"Im", 0x2111, AtomClass::Ord},
    {"Lambda", 0x039B, AtomClass::Ord},
    {"Leftarrow", 0x21D0, AtomClass::Rel},
    {"Leftrightarrow", 0x21D4, AtomClass::Rel},
    {"Longrightarrow", 0x27F9, AtomClass::Rel},
    {"Omega", 0x03A9, AtomClass::Ord},
    {"Phi", 0x03A6, AtomClass::Ord},
    {"Pi", 0x03A0, AtomClass::Ord},
    {"Psi", 0x03A8, AtomClass::Ord},
    {"Re", 0x211C, AtomClass::Ord},
    {"Rightarrow", 0x21D2, AtomClass::Rel},
    {"Sigma", 0x03A3, AtomClass::Ord},
    {"Theta", 0x0398, AtomClass::Ord},
    {"Upsilon", 0x03A5, AtomClass::Ord},
    {"Xi", 0x039E, AtomClass::Ord},
    {"aleph", 0x2135, AtomClass::Ord},
    {"alpha", 0x03B1, AtomClass::Ord},
    {"amalg", 0x2A3F, AtomClass::Bin},
    {"angle", 0x2220, AtomClass::Ord},
    {"approx", 0x2248, AtomClass::Rel},
    {"ast", 0x2217, AtomClass::Bin},
    {"asymp", 0x224D, AtomClass::Rel},
    {"beta", 0x03B2, AtomClass::Ord},
    {"beth", 0x2136, AtomClass::Ord},
    {"bigtriangledown", 0x25BD, AtomClass::Bin},
    {"bigtriangleup", 0x25B3, AtomClass::Bin},
    {"bot", 0x22A5, AtomClass::Ord},
    {"bowtie", 0x22C8, AtomClass::Rel},
    {"bullet", 0x2219, AtomClass::Bin},
    {"cap", 0x2229, AtomClass::Bin},
    {"cdot", 0x22C5, AtomClass::Bin},
    {"cdots", 0x22EF, AtomClass::Inner},
    {"checkmark", 0x2713, AtomClass::Ord},
    {"chi", 0x03C7, AtomClass::Ord},
    {"circ", 0x2218, AtomClass::Bin},
    {"clubsuit", 0x2663, AtomClass::Ord},
    {"cong", 0x2245, AtomClass::Rel},
    {"cup", 0x222A, AtomClass::Bin},
    {"dagger", 0x2020, AtomClass::Bin},
    {"dashv", 0x22A3, AtomClass::Rel},
    {"ddagger", 0x2021, AtomClass::Bin},
    {"ddots", 0x22F1, AtomClass::Inner},
    {"degree", 0x00B0, AtomClass::Ord},
    {"delta", 0x03B4, AtomClass::Ord},
    {"diamond", 0x22C4, AtomClass::Bin},
    {"diamondsuit", 0x2662, AtomClass::Ord},
    {"div", 0x00F7, AtomClass::Bin},
    {"doteq", 0x2250, AtomClass::Rel},
    {"dots", 0x2026, AtomClass::Inner},
    {"downarrow", 0x2193, AtomClass::Rel},
    {"ell", 0x2113, AtomClass::Ord},
    {"emptyset", 0x2205, AtomClass::Ord},
    {"epsilon", 0x03B5, AtomClass::Ord},
    {"equiv", 0x2261, AtomClass::Rel},
    {"eta", 0x03B7, AtomClass::Ord},
    {"exists", 0x2203, AtomClass::Ord},
    {"flat", 0x266D, AtomClass::Ord},
    {"forall", 0x2200, AtomClass::Ord},
    {"gamma", 0x03B3, AtomClass::Ord},
    {"ge", 0x2265, AtomClass::Rel},
    {"geq", 0x2265, AtomClass::Rel},
    {"gets", 0x2190, AtomClass::Rel},
    {"gg", 0x226B, AtomClass::Rel},
    {"hbar", 0x210F, AtomClass::Ord},
    {"heartsuit", 0x2661, AtomClass::Ord},
    {"hookleftarrow", 0x21A9, AtomClass::Rel},
    {"hookrightarrow", 0x21AA, AtomClass::Rel},
    {"hslash", 0x210F, AtomClass::Ord},
    {"in", 0x2208, AtomClass::Rel},
    {"infty", 0x221E, AtomClass::Ord},
    {"iota", 0x03B9, AtomClass::Ord},
    {"kappa", 0x03BA, AtomClass::Ord},
    {"lambda", 0x03BB, AtomClass::Ord},
    {"land", 0x2227, AtomClass::Bin},
    {"langle", 0x27E8, AtomClass::Open},
    {"lceil", 0x2308, AtomClass::Open},
    {"ldots", 0x2026, AtomClass::Punct},
    {"le", 0x2264, AtomClass::Rel},
    {"leftarrow", 0x2190, AtomClass::Rel},
    {"leftrightarrow", 0x2194, AtomClass::Rel},
    {"leq", 0x2264, AtomClass::Rel},
    {"lfloor", 0x230A, AtomClass::Open},
    {"ll", 0x226A, AtomClass::Rel},
    {"lnot", 0x00AC, AtomClass::Ord},
    {"longleftarrow", 0x27F5, AtomClass::Rel},
    {"longrightarrow", 0x27F6, AtomClass::Rel},
    {"lor", 0x2228, AtomClass::Bin},
    {"mapsto", 0x21A6, AtomClass::Rel},
    {"measuredangle", 0x2221, AtomClass::Ord},
    {"mid", 0x2223, AtomClass::Rel},
    {"models", 0x22A8, AtomClass::Rel},
    {"mp", 0x2213, AtomClass::Bin},
    {"mu", 0x03BC, AtomClass::Ord},
    {"nabla", 0x2207, AtomClass::Ord},
    {"natural", 0x266E, AtomClass::Ord},
    {"ne", 0x2260, AtomClass::Rel},
    {"nearrow", 0x2197, AtomClass::Rel},
    {"neg", 0x00AC, AtomClass::Ord},
    {"neq", 0x2260, AtomClass::Rel},
    {"nexists", 0x2204, AtomClass::Ord},
    {"ni", 0x220B, AtomClass::Rel},
    {"notin", 0x2209, AtomClass::Rel},
    {"nu", 0x03BD, AtomClass::Ord},
    {"nwarrow", 0x2196, AtomClass::Rel},
    {"odot", 0x2299, AtomClass::Bin},
    {"omega", 0x03C9, AtomClass::Ord},
    {"omicron", 0x03BF, AtomClass::Ord},
    {"ominus", 0x2296, AtomClass::Bin},
    {"oplus", 0x2295, AtomClass::Bin},
    {"oslash", 0x2298, AtomClass::Bin},
    {"otimes", 0x2297, AtomClass::Bin},
    {"owns", 0x220B, AtomClass::Rel},
    {"parallel", 0x2225, AtomClass::Rel},
    {"partial", 0x2202, AtomClass::Ord},
    {"perp", 0x22A5, AtomClass::Rel},
    {"phi", 0x03C6, AtomClass::Ord},
    {"pi", 0x03C0, AtomClass::Ord},
    {"pm", 0x00B1, AtomClass::Bin},
    {"prec", 0x227A, AtomClass::Rel},
    {"preceq", 0x2AAF, AtomClass::Rel},
    {"prime", 0x2032, AtomClass::Ord},
    {"propto", 0x221D, AtomClass::Rel},
    {"psi", 0x03C8, AtomClass::Ord},
    {"rangle", 0x27E9, AtomClass::Close},
    {"rceil", 0x2309, AtomClass::Close},
    {"rfloor", 0x230B, AtomClass::Close},
    {"rho", 0x03C1, AtomClass::Ord},
    {"rightarrow", 0x2192, AtomClass::Rel},
    {"searrow", 0x2198, AtomClass::Rel},
    {"setminus", 0x2216, AtomClass::Bin},
    {"sharp", 0x266F, AtomClass::Ord},
    {"sigma", 0x03C3, AtomClass::Ord},
    {"sim", 0x223C, AtomClass::Rel},
    {"simeq", 0x2243, AtomClass::Rel},
    {"spadesuit", 0x2660, AtomClass::Ord},
    {"sqcap", 0x2293, AtomClass::Bin},
    {"sqcup", 0x2294, AtomClass::Bin},
    {"sqsubseteq", 0x2291, AtomClass::Rel},
    {"sqsupseteq", 0x2292, AtomClass::Rel},
    {"star", 0x22C6, AtomClass::Bin},
    {"subset", 0x2282, AtomClass::Rel},
    {"subseteq", 0x2286, AtomClass::Rel},
    {"succ", 0x227B, AtomClass::Rel},
    {"succeq", 0x2AB0, AtomClass::Rel},
    {"supset", 0x2283, AtomClass::Rel},
    {"supseteq", 0x2287, AtomClass::Rel},
    {"surd", 0x221A, AtomClass::Ord},
    {"swarrow", 0x2199, AtomClass::Rel},
    {"tau", 0x03C4, AtomClass::Ord},
    {"theta", 0x03B8, AtomClass::Ord},
    {"times", 0x00D7, AtomClass::Bin},
    {"to", 0x2192, AtomClass::Rel},
    {"top", 0x22A4, AtomClass::Ord},
    {"triangle", 0x25B3, AtomClass::Ord},
    {"triangleleft", 0x25C1, AtomClass::Bin},
    {"triangleright", 0x25B7, AtomClass::Bin},
    {"uparrow", 0x2191, AtomClass::Rel},
    {"updownarrow", 0x2195, AtomClass::Rel},
    {"uplus", 0x228E, AtomClass::Bin},
    {"upsilon", 0x03C5, AtomClass::Ord},
    {"varepsilon", 0x03B5, AtomClass::Ord},
    {"varnothing", 0x2205, AtomClass::Ord},
    {"varphi", 0x03D5, AtomClass::Ord},
    {"varpi", 0x03D6, AtomClass::Ord},
    {"varrho", 0x03F1, AtomClass::Ord},
    {"varsigma", 0x03C2, AtomClass::Ord},
    {"vartheta", 0x03D1, AtomClass::Ord},
    {"vdash", 0x22A2, AtomClass::Rel},
    {"vdots", 0x22EE, AtomClass::Inner},
    {"vee", 0x2228, AtomClass::Bin},
    {"wedge", 0x2227, AtomClass::Bin},
    {"wp", 0x2118, AtomClass::Ord},
    {"wr", 0x2240, AtomClass::Bin},
    {"xi", 0x03BE, AtomClass::Ord},
    {"zeta", 0x03B6, AtomClass::Ord},
};

// Only a name and a code point, since every big operator is given AtomClass::Op when the map is
// built.
struct CodePointEntry {
  std::string_view name;
  char32_t code_point;
};

// The last four rows hold code points inside the range that limits_for_code_point sends to the
// side, and all others lie outside it. So \sum (0x2211) gets LimitsMode::Default and \oint
// (0x222E) gets LimitsMode::Side.
constexpr CodePointEntry kBigOperators[] = {
    {"bigcap", 0x22C2},   {"bigcup", 0x22C3},  {"bigodot", 0x2A00}, {"bigoplus", 0x2A01},
    {"bigotimes", 0x2A02}, {"bigsqcup", 0x2A06}, {"biguplus", 0x2A04}, {"bigvee", 0x22C1},
    {"bigwedge", 0x22C0}, {"coprod", 0x2210},  {"prod", 0x220F},    {"sum", 0x2211},
    {"int", 0x222B},      {"iint", 0x222C},    {"iiint", 0x222D},   {"oint", 0x222E},
};

// Names only: each becomes a Command of kind OperatorName with every other field at its default.
// "Pr" keeps its capital because lookups match exactly.
constexpr std::string_view kOperatorNames[] = {
    "arccos", "arcsin", "arctan", "arg",    "argmax", "argmin", "cos", "cosh", "cot",
    "coth",   "csc",    "deg",    "det",    "dim",    "exp",    "gcd", "hom",  "inf",
    "ker",    "lg",     "lim",    "liminf", "limsup", "ln",     "log", "max",  "min",
    "Pr",     "sec",    "sin",    "sinh",   "sup",    "tan",    "tanh",
};

struct StyleEntry {
  std::string_view name;
  MathStyle style;
};

// "mathcal" and "mathscr" both map to MathStyle::Script, so the two commands carry the same style.
constexpr StyleEntry kAlphabetCommands[] = {
    {"mathrm", MathStyle::Upright},      {"mathbf", MathStyle::Bold},
    {"mathit", MathStyle::Italic},       {"mathbfit", MathStyle::BoldItalic},
    {"mathbb", MathStyle::DoubleStruck}, {"mathcal", MathStyle::Script},
    {"mathscr", MathStyle::Script},      {"mathfrak", MathStyle::Fraktur},
    {"mathsf", MathStyle::SansSerif},    {"mathsfbf", MathStyle::SansSerifBold},
    {"mathtt", MathStyle::Monospace},
};

// The factors are the 32-bit floats nearest to these five-digit decimals.
struct SpaceEntry {
  std::string_view name;
  float factor;
};

constexpr SpaceEntry kSpaces[] = {
    {" ", 0.25f}, {",", 0.16667f}, {":", 0.22222f}, {";", 0.27778f},
    {"!", -0.16667f}, {"quad", 1.0f}, {"qquad", 2.0f},
};

struct AccentEntry {
  std::string_view name;
  AccentShape shape;
  bool wide;
};

// "hat" and "widehat" share AccentShape::Hat and differ only in wide, as do "tilde" and
// "widetilde". "bar" and "overline" are identical apart from the name. Exactly five rows are wide:
// bar, overline, vec, widehat and widetilde.
constexpr AccentEntry kAccents[] = {
    {"acute", AccentShape::Acute, false},    {"bar", AccentShape::Bar, true},
    {"breve", AccentShape::Breve, false},    {"check", AccentShape::Check, false},
    {"ddot", AccentShape::Ddot, false},      {"dot", AccentShape::Dot, false},
    {"grave", AccentShape::Grave, false},    {"hat", AccentShape::Hat, false},
    {"overline", AccentShape::Bar, true},    {"tilde", AccentShape::Tilde, false},
    {"vec", AccentShape::Vec, true},         {"widehat", AccentShape::Hat, true},
    {"widetilde", AccentShape::Tilde, true},
};

struct ConstructEntry {
  std::string_view name;
  CommandKind kind;
};

// "frac", "dfrac" and "tfrac" all give CommandKind::Fraction, so the Command alone does not tell
// them apart. "left" and "right" are separate kinds here; find_matching_right pairs them in the
// source.
constexpr ConstructEntry kConstructs[] = {
    {"frac", CommandKind::Fraction},       {"dfrac", CommandKind::Fraction},
    {"tfrac", CommandKind::Fraction},      {"binom", CommandKind::Binomial},
    {"sqrt", CommandKind::Radical},        {"left", CommandKind::Left},
    {"right", CommandKind::Right},         {"begin", CommandKind::Begin},
    {"textcolor", CommandKind::TextColor}, {"colorbox", CommandKind::ColorBox},
    {"text", CommandKind::Text},           {"operatorname", CommandKind::OperatorNameArgument},
};

using CommandTable = std::unordered_map<std::string_view, Command>;

// emplace leaves an existing key untouched. If a name were in two tables, the earlier loop would
// win, so the loop order (symbols, big operators, operator names, alphabets, spaces, accents,
// constructs) decides any such clash.
CommandTable build_command_table() {
  CommandTable table;
  for (const auto& s : kSymbols) {
    // Braced with only a kind, every other field takes its default member initializer. The lines
    // after set just the fields this kind uses.
    Command command{CommandKind::Symbol};
    command.code_point = s.code_point;
    command.atom_class = s.atom_class;
    table.emplace(s.name, command);
  }
  for (const auto& op : kBigOperators) {
    Command command{CommandKind::BigOperator};
    command.code_point = op.code_point;
    // The class is fixed here for every big operator rather than stored per row.
    command.atom_class = AtomClass::Op;
    table.emplace(op.name, command);
  }
  for (const auto name : kOperatorNames) table.emplace(name, Command{CommandKind::OperatorName});
  for (const auto& a : kAlphabetCommands) {
    Command command{CommandKind::Alphabet};
    command.style = a.style;
    table.emplace(a.name, command);
  }
  for (const auto& s : kSpaces) {
    Command command{CommandKind::Space};
    command.space_factor = s.factor;
    table.emplace(s.name, command);
  }
  for (const auto& a : kAccents) {
    Command command{CommandKind::Accent};
    command.accent = a.shape;
    command.wide = a.wide;
    table.emplace(a.name, command);
  }
  for (const auto& c : kConstructs) table.emplace(c.name, Command{c.kind});
  return table;
}

}  // namespace

const Command* find_command(std::string_view name) {
  // A function-local static is built once, on the first call, and the language makes that
  // initialisation thread-safe. The map is never changed afterwards, so the returned pointer stays
  // valid for the rest of the program.
  static const CommandTable table = build_command_table();
  const auto found = table.find(name);
  // Unknown names, and names given with their backslash, are not found and yield nullptr.
  return found == table.end() ? nullptr : &found->second;
}

LimitsMode limits_for_code_point(char32_t c) {
  // Both ends are inclusive: 0x222B and 0x2230 give Side, and 0x2231 gives Default.
  return c >= 0x222B && c <= 0x2230 ? LimitsMode::Side : LimitsMode::Default;
}

// Adds up the table lengths without consulting the map, so a name listed twice would be counted
// twice although the map holds it once.
std::size_t vocabulary_size() {
  return std::size(kSymbols) + std::size(kBigOperators) + std::size(kOperatorNames) +
         std::size(kAlphabetCommands) + std::size(kSpaces) + std::size(kAccents) +
         std::size(kConstructs);
}

}  // namespace tarnwick::math
