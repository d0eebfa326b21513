/*
 * Reads an EXPRESS long form into an ExpressSchema and picks which schema file matches a STEP
 * file's schema string. Tokenize turns the text into word, number, string and symbol tokens,
 * dropping remarks. ExpressReader walks those tokens once, recording the schema name, the defined
 * types and each entity's supertypes, explicit attributes and redeclarations, and skipping
 * everything else. ExpressSchema::Read then calls Resolve, which links supertypes and builds each
 * entity's flattened attribute list. SchemaForFileSchema indexes the .exp files in the shared
 * express folder by declared name and reads each chosen file once, caching it under a mutex.
 */
#include "ExpressSchema.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "SharedDir.h"

namespace pellam_test {
namespace {

// The byte is cast to unsigned char because passing a negative char, such as a byte of 0x80 or
// more, to std::tolower is undefined.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

struct Token {
  // Tokenize never emits End. It is the default kind, so the empty sentinel token that Peek
  // returns past the last token reads as End with empty text.
  enum class Kind { Word, Number, String, Symbol, End };
  Kind kind = Kind::End;
  std::string text;  // words in lower case
};

// EXPRESS text as tokens, remarks left out. Only ':=' is joined: the reader
// skips expressions as a whole, so other operators may come apart.
std::vector<Token> Tokenize(const std::string& text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '(' && i + 1 < n && text[i + 1] == '*') {  // remarks nest
      // The loop starts on the opening "(*", which makes depth 1. For "(* a (* b *) c *)" the
      // remark ends only at the second "*)". An unclosed remark runs to the end of the text.
      int depth = 0;
      while (i < n) {
        if (text.compare(i, 2, "(*") == 0) {
          ++depth;
          i += 2;
        } else if (text.compare(i, 2, "*)") == 0) {
          i += 2;
          if (--depth == 0) break;
        } else {
          ++i;
        }
      }
    } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
      while (i < n && text[i] != '\n') ++i;
    } else if (c == '\'') {
      // A doubled quote is an escaped quote and is stepped over two bytes at a time, but the token
      // keeps it raw: 'it''s' gives it''s. An unterminated string runs to the end, and i then
      // passes n, which stops the loop.
      std::size_t j = i + 1;
      while (j < n && !(text[j] == '\'' && (j + 1 >= n || text[j + 1] != '\''))) j += text[j] == '\'' ? 2 : 1;
      tokens.push_back({Token::Kind::String, text.substr(i + 1, j - i - 1)});
      i = j + 1;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      // Words are lowered here, so every keyword test and every entity or type lookup is
      // case-insensitive.
      std::size_t j = i;
      while (j < n && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
      tokens.push_back({Token::Kind::Word, Lower(text.substr(i, j - i))});
      i = j;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      // Letters and dots are taken with the digits, so 1.5E3 is one token, but a sign inside an
      // exponent starts a new token.
      std::size_t j = i;
      while (j < n && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '.')) ++j;
      tokens.push_back({Token::Kind::Number, text.substr(i, j - i)});
      i = j;
    } else if (c == ':' && i + 1 < n && text[i + 1] == '=') {
      tokens.push_back({Token::Kind::Symbol, ":="});
      i += 2;
    } else {
      // Every other character becomes its own one-character symbol, including '\', '.', ',', ';'
      // and brackets.
      tokens.push_back({Token::Kind::Symbol, std::string(1, c)});
      ++i;
    }
  }
  return tokens;
}

}  // namespace

// Reads the declarations the check needs and skips everything else.
class ExpressReader {
 public:
  ExpressReader(std::vector<Token> tokens, ExpressSchema* schema) : tokens_(std::move(tokens)), schema_(schema) {}

  // Every token that starts no declaration the reader knows is stepped over one at a time, so any
  // text outside the handled keywords is ignored.
  void Read() {
    while (!AtEnd()) {
      const Token& t = Peek();
      if (t.kind != Token::Kind::Word) {
        ++at_;
      } else if (t.text == "schema" && schema_->name_.empty()) {
        // Only the first SCHEMA word names the schema, because the name is set only while it is
        // empty.
        ++at_;
        schema_->name_ = Next().text;
      } else if (t.text == "entity") {
        ReadEntity();
      } else if (t.text == "type") {
        ReadType();
      } else if (t.text == "function" || t.text == "procedure") {
        SkipNested(t.text);
      } else if (t.text == "rule" || t.text == "constant" || t.text == "subtype_constraint") {
        // These blocks have no nested blocks of the same kind, so the first matching end word
        // closes them.
        SkipPast("end_" + t.text);
      } else {
        ++at_;
      }
    }
  }

 private:
  bool AtEnd() const { return at_ >= tokens_.size(); }
  // Past the end this returns a static default token, so lookahead and IsWord never index out of
  // range.
  const Token& Peek(std::size_t ahead = 0) const {
    static const Token end;
    return at_ + ahead < tokens_.size() ? tokens_[at_ + ahead] : end;
  }
  // At the end Next returns the sentinel without advancing, so loops that call it must test AtEnd
  // themselves.
  const Token& Next() {
    const Token& t = Peek();
    if (!AtEnd()) ++at_;
    return t;
  }
  bool IsWord(const char* word, std::size_t ahead = 0) const {
    const Token& t = Peek(ahead);
    return t.kind == Token::Kind::Word && t.text == word;
  }
  bool IsSymbol(const char* symbol) const {
    const Token& t = Peek();
    return t.kind == Token::Kind::Symbol && t.text == symbol;
  }
  bool Accept(const char* symbol) {
    if (!IsSymbol(symbol)) return false;
    ++at_;
    return true;
  }
  void Expect(const char* symbol) {
    if (!Accept(symbol)) Fail(std::string("'") + symbol + "' expected");
  }
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(what + " at token " + std::to_string(at_) + " ('" + Peek().text + "')");
  }

  // Consumes the end word as well. If the word never comes, this stops at the end of the tokens.
  void SkipPast(const std::string& end_word) {
    while (!AtEnd() && !IsWord(end_word.c_str())) ++at_;
    Next();
  }
  // Functions and procedures may declare their own.
  void SkipNested(const std::string& word) {
    // The first Next reads the opening keyword itself, which makes depth 1. Inner declarations of
    // the same kind raise the depth, so only the outer end word returns.
    int depth = 0;
    while (!AtEnd()) {
      const Token& t = Next();
      if (t.kind != Token::Kind::Word) continue;
      if (t.text == word) ++depth;
      if (t.text == "end_" + word && --depth == 0) return;
    }
  }
  // Up to and past the ';' that ends a statement, brackets balanced.
  void SkipStatement() {
    // The test is depth <= 0, so a stray closing bracket does not make a later ';' get skipped.
    int depth = 0;
    while (!AtEnd()) {
      const Token& t = Next();
      if (t.kind != Token::Kind::Symbol) continue;
      if (t.text == "(" || t.text == "[") ++depth;
      if (t.text == ")" || t.text == "]") --depth;
      if (t.text == ";" && depth <= 0) return;
    }
  }
  // The first token must be the '('. Otherwise depth stays 0 and exactly one token is consumed.
  void SkipBalanced() {  // from an opening '(' to its ')'
    int depth = 0;
    do {
      const Token& t = Next();
      if (t.kind == Token::Kind::Symbol && t.text == "(") ++depth;
      if (t.kind == Token::Kind::Symbol && t.text == ")") --depth;
    } while (depth > 0 && !AtEnd());
  }
  // Commas and any other non-word tokens between the brackets are dropped. A missing '(' throws
  // through Expect.
  std::vector<std::string> NameList() {  // ( a , b , c )
    std::vector<std::string> names;
    Expect("(");
    while (!AtEnd() && !Accept(")")) {
      if (Peek().kind == Token::Kind::Word) names.push_back(Peek().text);
      ++at_;
    }
    return names;
  }

  // A bound is a literal number or it is treated as unbounded.
  long Bound(const std::vector<Token>& tokens) const {
    // For [1:?] low is 1 and high is -1. A named bound such as [0:n] gives -1, which ReadTypeSpec
    // turns into a low of 0 through std::max.
    if (tokens.size() == 1 && tokens[0].kind == Token::Kind::Number) return std::stol(tokens[0].text);
    return -1;
  }

  // Consumes one type specification, recursing for element types. LIST [2:?] OF UNIQUE point gives
  // an Aggregate "list" with low 2, high -1 and a Named element "point"; UNIQUE is not recorded.
  ExpressType ReadTypeSpec() {
    ExpressType type;
    const std::string word = Next().text;
    if (word == "set" || word == "bag" || word == "list" || word == "array") {
      type.kind = ExpressType::Kind::Aggregate;
      type.name = word;
      if (Accept("[")) {
        std::vector<Token> low, high;
        while (!AtEnd() && !IsSymbol(":")) low.push_back(Next());
        Expect(":");
        while (!AtEnd() && !IsSymbol("]")) high.push_back(Next());
        Expect("]");
        type.low = std::max(0L, Bound(low));
        type.high = Bound(high);
      }
      if (!IsWord("of")) Fail("OF expected");
      ++at_;
      if (IsWord("optional")) {
        type.optional_elements = true;
        ++at_;
      }
      if (IsWord("unique")) ++at_;
      type.element = std::make_shared<ExpressType>(ReadTypeSpec());
      return type;
    }
    if (word == "string" || word == "binary" || word == "real" || word == "number" || word == "integer" ||
        word == "boolean" || word == "logical") {
      type.kind = ExpressType::Kind::Builtin;
      type.name = word;
      // A width such as STRING(255), and FIXED after it, are skipped and not kept.
      if (IsSymbol("(")) SkipBalanced();
      if (IsWord("fixed")) ++at_;
      return type;
    }
    if (word == "generic" || word == "generic_entity") {
      type.kind = ExpressType::Kind::Builtin;
      type.name = word;
      // A type label after GENERIC or GENERIC_ENTITY, as in GENERIC:g, is a single token and is
      // skipped.
      if (Accept(":")) ++at_;
      return type;
    }
    type.kind = ExpressType::Kind::Named;
    type.name = word;
    return type;
  }

  // This stores the type before SkipPast, so any WHERE rules up to END_TYPE are dropped.
  // EXTENSIBLE and GENERIC_ENTITY in any order mark the type extensible.
  void ReadType() {
    ++at_;  // TYPE
    const std::string name = Next().text;
    Expect("=");
    ExpressDefinedType type;
    while (IsWord("extensible") || IsWord("generic_entity")) {
      type.extensible = true;
      ++at_;
    }
    if (IsWord("select") || IsWord("enumeration")) {
      type.kind = IsWord("select") ? ExpressDefinedType::Kind::Select : ExpressDefinedType::Kind::Enumeration;
      ++at_;
      if (IsWord("of")) ++at_;
      if (IsSymbol("(")) type.items = NameList();
      // A BASED_ON select or enumeration extends another one. It is marked extensible and the rest
      // of its statement is skipped, bracket-balanced.
      if (IsWord("based_on")) {
        type.extensible = true;
        SkipStatement();
      } else {
        Expect(";");
      }
    } else {
      type.underlying = ReadTypeSpec();
      Expect(";");
    }
    // A later TYPE with the same name replaces the earlier one.
    schema_->types_[name] = std::move(type);
    SkipPast("end_type");
  }

  // SELF \ entity . attribute [RENAMED name]
  void ReadRedeclaredName(ExpressRedeclaration* r) {
    ++at_;  // SELF
    Expect("\\");
    r->entity = Next().text;
    Expect(".");
    r->name = Next().text;
    // RENAMED and the new name are stepped over, so only the original attribute name is kept.
    if (IsWord("renamed")) at_ += 2;
  }

  // The header runs to its first ';': the SUBTYPE OF list is read, and a bracketed SUPERTYPE
  // expression is skipped whole so a ';' inside it cannot end the header early.
  void ReadEntity() {
    ++at_;  // ENTITY
    ExpressEntity entity;
    entity.name = Next().text;
    while (!AtEnd() && !Accept(";")) {
      if (IsWord("subtype") && IsWord("of", 1)) {
        at_ += 2;
        entity.supertype_names = NameList();
      } else if (IsSymbol("(")) {
        SkipBalanced();  // the SUPERTYPE OF expression
      } else {
        ++at_;
      }
    }
    bool derive = false;
    while (!AtEnd()) {
      if (IsWord("end_entity")) {
        ++at_;
        Accept(";");
        break;
      }
      // Attributes written after an INVERSE, UNIQUE or WHERE clause are never read, because the
      // rest of the entity is skipped.
      if (IsWord("inverse") || IsWord("unique") || IsWord("where")) {
        SkipPast("end_entity");
        Accept(";");
        break;
      }
      // DERIVE stays on for the rest of the entity. From here on, only SELF redeclarations are
      // recorded, with derived set.
      if (IsWord("derive")) {
        derive = true;
        ++at_;
        continue;
      }
      if (IsWord("self")) {
        ExpressRedeclaration r;
        ReadRedeclaredName(&r);
        Expect(":");
        r.derived = derive;
        if (IsWord("optional")) {
          r.optional = true;
          ++at_;
        }
        r.type = ReadTypeSpec();
        entity.redeclarations.push_back(std::move(r));
        SkipStatement();
        continue;
      }
      if (derive) {  // a new derived attribute: not written
        SkipStatement();
        continue;
      }
      // "a, b : OPTIONAL t;" yields two attributes that share the same optional flag and type.
      std::vector<std::string> names{Next().text};
      while (Accept(",")) names.push_back(Next().text);
      Expect(":");
      bool optional = false;
      if (IsWord("optional")) {
        optional = true;
        ++at_;
      }
      const ExpressType type = ReadTypeSpec();
      Expect(";");
      // Attributes keep their declaration order, and the indices in Resolve's attribute references
      // point into this vector.
      for (const std::string& attribute : names) entity.attributes.push_back({attribute, optional, type});
    }
    const std::string key = entity.name;
    // An entity declared twice under one name keeps only the later one.
    schema_->entities_[key] = std::move(entity);
  }

  std::vector<Token> tokens_;
  std::size_t at_ = 0;
  ExpressSchema* schema_;
};

// Throws if the file cannot be opened and passes on any runtime_error from the reader. Resolve
// must run after the whole text is read, because supertypes may be declared later in the file.
std::unique_ptr<ExpressSchema> ExpressSchema::Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  auto schema = std::make_unique<ExpressSchema>();
  ExpressReader(Tokenize(text.str()), schema.get()).Read();
  schema->name_ = Lower(schema->name_);
  schema->Resolve();
  return schema;
}

// Supertype pointers point into the entities_ map, whose node addresses stay fixed while nothing
// is erased. An unknown supertype name throws.
void ExpressSchema::Resolve() {
  for (auto& [name, entity] : entities_) {
    for (const std::string& super : entity.supertype_names) {
      auto found = entities_.find(super);
      if (found == entities_.end()) throw std::runtime_error(name + ": unknown supertype " + super);
      entity.supertypes.push_back(&found->second);
    }
  }
  // Supertypes first, left to right, each entity once.
  std::function<void(const ExpressEntity*, ExpressEntity*)> collect = [&](const ExpressEntity* from,
                                                                          ExpressEntity* into) {
    // Supertypes are collected before the entity itself. In a diamond, where D is a subtype of B
    // and C and both are subtypes of A, A's attributes come first and only once, then B's, then
    // C's, then D's.
    for (const ExpressEntity* super : from->supertypes) collect(super, into);
    // The ancestors set also ends up holding the entity itself, because the last insert is from ==
    // into.
    if (!into->ancestors.insert(from).second) return;
    for (int i = 0; i < static_cast<int>(from->attributes.size()); ++i) into->all_attributes.push_back({from, i});
  };
  for (auto& [name, entity] : entities_) collect(&entity, &entity);
  // Runs after every entity has its flattened list, because a redeclaration may name any ancestor.
  for (auto& [name, entity] : entities_) {
    for (ExpressRedeclaration& r : entity.redeclarations) {
      const ExpressEntity* where = FindEntity(r.entity);
      if (where == nullptr) continue;
      // If several inherited attributes share the name, the last one in the flattened order wins.
      // An unknown entity leaves target unset.
      for (const AttributeRef& a : where->all_attributes)
        if (a.owner->attributes[static_cast<std::size_t>(a.index)].name == r.name) r.target = a;
    }
  }
}

// The name must already be lower case, because keys come from lowered word tokens. Returns nullptr
// when no entity has that name.
const ExpressEntity* ExpressSchema::FindEntity(const std::string& lower_name) const {
  auto found = entities_.find(lower_name);
  return found == entities_.end() ? nullptr : &found->second;
}

const ExpressDefinedType* ExpressSchema::FindType(const std::string& lower_name) const {
  auto found = types_.find(lower_name);
  return found == types_.end() ? nullptr : &found->second;
}

std::filesystem::path ExpressDir() { return SharedDir() / "express"; }

namespace {

// The SCHEMA name a long form declares, read from its first lines.
std::string DeclaredSchema(const std::filesystem::path& file) {
  // Takes the first line whose first word is SCHEMA: "SCHEMA abc;" gives "abc". A file without one
  // gives "", and it is indexed under that empty name.
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string first, name;
    words >> first >> name;
    if (Lower(first) == "schema" && !name.empty()) {
      if (name.back() == ';') name.pop_back();
      return Lower(name);
    }
  }
  return "";
}

}  // namespace

// Returns the fifth number after '{': "X { 1 0 10303 442 3 1 4 }" gives 3. Returns 0 when there is
// no brace or there are fewer than five numbers.
long SchemaVersion(const std::string& file_schema) {
  const std::size_t brace = file_schema.find('{');
  if (brace == std::string::npos) return 0;
  std::istringstream numbers(file_schema.substr(brace + 1));
  std::vector<long> parts;
  for (long part; numbers >> part;) parts.push_back(part);
  return parts.size() >= 5 ? parts[4] : 0;
}

// The index and the cache are shared by every caller, and the mutex keeps concurrent calls from
// building or filling them at the same time.
const ExpressSchema* SchemaForFileSchema(const std::string& file_schema, std::string* file_used) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::unique_ptr<ExpressSchema>> read;
  static std::map<std::string, std::vector<std::filesystem::path>> by_name;
  const std::lock_guard<std::mutex> lock(mutex);

  const std::filesystem::path dir = ExpressDir();
  // The folder is scanned only once it exists. While it is absent, by_name stays empty and each
  // call checks again.
  if (by_name.empty() && std::filesystem::is_directory(dir)) {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".exp") by_name[DeclaredSchema(entry.path())].push_back(entry.path());
    for (auto& [name, files] : by_name) std::sort(files.begin(), files.end());
  }
  // The name ends at the first space or '{'. A string without either is taken whole, and its
  // version is 0.
  std::string name = file_schema.substr(0, file_schema.find_first_of(" {"));
  auto found = by_name.find(Lower(name));
  if (found == by_name.end()) return nullptr;

  // { 1 0 10303 442 <version> 1 4 }: version 1 (or none) is the first
  // edition, 2 and 3 the second, 4 and later the third.
  const long version = SchemaVersion(file_schema);
  // Version 3 gives edition 1, and version 7 gives edition 2.
  const std::size_t edition = version <= 1 ? 0 : version <= 3 ? 1 : 2;
  const std::vector<std::filesystem::path>& files = found->second;
  // Files are sorted by path, so the edition picks by that order. With fewer files the last one is
  // used, so a single file serves every edition.
  const std::filesystem::path& file = files[std::min(edition, files.size() - 1)];
  if (file_used != nullptr) *file_used = file.filename().string();
  // If Read throws, this map entry stays null and a later call tries the file again.
  std::unique_ptr<ExpressSchema>& schema = read[file];
  if (!schema) schema = ExpressSchema::Read(file);
  return schema.get();
}

}  // namespace pellam_test
