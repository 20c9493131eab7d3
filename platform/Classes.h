// Root classes shared by the engine and the updater: objects with a class name,
// copyable persistent objects, components with free-notification, string lists
// and the exception classes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class TObject {
 public:
  virtual ~TObject() = default;
  // The class name of the most derived class, as written in the source (TDBCQuery, ...).
  std::string ClassName() const;
};

// Base of every exception the program raises on purpose.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& msg) : std::runtime_error(msg) {}
  std::string Message() const { return what(); }
};

// An object was asked to copy from an object of a class it does not know.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// File and stream failures (open, read, write).
class EFileError : public Exception {
 public:
  using Exception::Exception;
};

// Objects whose values can be copied from another object by Assign.
class TPersistent : public TObject {
 public:
  // Copies the values of Source. The base hands the copy to Source->AssignTo and,
  // when neither side knows the other, raises EConvertError.
  virtual void Assign(const TPersistent* Source);

 protected:
  virtual void AssignTo(TPersistent* Dest) const;
  [[noreturn]] void AssignError(const TPersistent* Source) const;
};

enum TOperation : std::uint8_t { opInsert, opRemove };

// A named object with an owner. Components that refer to another component ask
// it for a free-notification and are told through Notification when it goes.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner = nullptr) : fOwner(AOwner) {}
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return fOwner; }
  const std::string& Name() const { return fName; }
  void SetName(const std::string& AName) { fName = AName; }

  // AComponent is told (opRemove) when this component is destroyed.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

 protected:
  virtual void Notification(TComponent* /*AComponent*/, TOperation /*Operation*/) {}

 private:
  TComponent* fOwner;
  std::string fName;
  std::vector<TComponent*> fFreeNotifies;
};

// A list of text lines. Text joins the lines, each ended by CR LF; writing Text
// splits at CR LF, LF or CR.
class TStringList : public TPersistent {
 public:
  TStringList() = default;
  TStringList(std::initializer_list<std::string> lines) : fItems(lines) {}

  int Count() const { return static_cast<int>(fItems.size()); }
  const std::string& operator[](int i) const { return fItems.at(static_cast<size_t>(i)); }
  std::string& operator[](int i) { return fItems.at(static_cast<size_t>(i)); }
  void Add(const std::string& s) { fItems.push_back(s); }
  void Clear() { fItems.clear(); }
  // Both raise std::out_of_range for an index outside the list (Insert: 0..Count).
  void Delete(int i);
  void Insert(int i, const std::string& s);
  int IndexOf(const std::string& s) const;

  std::string Text() const;
  void SetText(const std::string& text);
  // Splits at CR LF pairs only: a lone CR or LF stays inside its line, so
  // that Text() gives the text back byte for byte (ended by a CR LF).
  void SetCrLfText(const std::string& text);

  const std::vector<std::string>& Lines() const { return fItems; }
  std::vector<std::string>::const_iterator begin() const { return fItems.begin(); }
  std::vector<std::string>::const_iterator end() const { return fItems.end(); }

  void Assign(const TPersistent* Source) override;

 private:
  std::vector<std::string> fItems;
};
