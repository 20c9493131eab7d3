// TRareText: a text member that most objects leave empty, read and written as
// a std::string but taking one pointer until it is given a value.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

// An empty text holds nothing; the first non-empty assignment allocates the
// std::string that keeps it. Reading an empty one gives a shared empty string.
// Copies are deep; a moved-from text is empty.
class TRareText {
 public:
  TRareText() = default;
  TRareText(const TRareText& Other) { Assign(Other.str()); }
  TRareText(TRareText&&) noexcept = default;
  ~TRareText() = default;

  TRareText& operator=(const TRareText& Other) {
    if (this != &Other) Assign(Other.str());
    return *this;
  }
  TRareText& operator=(TRareText&&) noexcept = default;
  TRareText& operator=(const std::string& Value) { return Assign(Value); }
  TRareText& operator=(std::string&& Value) { return Assign(std::move(Value)); }
  TRareText& operator=(const char* Value) { return Assign(std::string_view(Value)); }
  TRareText& operator=(std::string_view Value) { return Assign(Value); }

  const std::string& str() const { return fText ? *fText : Empty(); }
  operator const std::string&() const { return str(); }  // NOLINT: used as a std::string
  operator std::string_view() const { return str(); }    // NOLINT
  const char* c_str() const { return str().c_str(); }
  bool empty() const { return !fText || fText->empty(); }
  std::size_t size() const { return fText ? fText->size() : 0; }
  std::size_t length() const { return size(); }
  char operator[](std::size_t i) const { return str()[i]; }
  char front() const { return str().front(); }
  char back() const { return str().back(); }
  std::string substr(std::size_t aPos = 0, std::size_t aCount = std::string::npos) const {
    return str().substr(aPos, aCount);
  }
  std::size_t find(std::string_view aText, std::size_t aPos = 0) const {
    return str().find(aText, aPos);
  }
  bool starts_with(std::string_view aText) const { return str().starts_with(aText); }
  bool ends_with(std::string_view aText) const { return str().ends_with(aText); }
  void clear() { fText.reset(); }
  // Exchanges the text with a std::string (an empty one stays unallocated).
  void swap(std::string& Other) {
    std::string t = std::move(Other);
    Other = str();
    Assign(std::move(t));
  }
  TRareText& operator+=(std::string_view aText) {
    if (!aText.empty()) {
      if (!fText) fText = std::make_unique<std::string>();
      fText->append(aText);
    }
    return *this;
  }

  friend bool operator==(const TRareText& a, std::string_view b) { return a.str() == b; }
  friend std::string operator+(const TRareText& a, std::string_view b) {
    std::string r = a.str();
    r.append(b);
    return r;
  }
  friend std::string operator+(const std::string& a, const TRareText& b) { return a + b.str(); }
  friend std::string operator+(std::string&& a, const TRareText& b) {
    return std::move(a.append(b.str()));
  }
  friend std::string operator+(const char* a, const TRareText& b) { return a + b.str(); }
  friend std::string operator+(char a, const TRareText& b) { return a + b.str(); }
  friend std::ostream& operator<<(std::ostream& os, const TRareText& a) { return os << a.str(); }

 private:
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }
  TRareText& Assign(std::string_view Value) {
    if (Value.empty())
      fText.reset();
    else if (fText)
      fText->assign(Value);
    else
      fText = std::make_unique<std::string>(Value);
    return *this;
  }
  TRareText& Assign(std::string&& Value) {
    if (Value.empty())
      fText.reset();
    else if (fText)
      *fText = std::move(Value);
    else
      fText = std::make_unique<std::string>(std::move(Value));
    return *this;
  }

  std::unique_ptr<std::string> fText;
};
