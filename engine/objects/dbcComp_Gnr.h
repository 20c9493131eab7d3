// Generators: TGnrData, and the generator passes of a comparison.
#pragma once

#include <cstdint>
#include <string>

#include "engine/model/dbcClasses.h"
#include "engine/objects/dbcCompPass.h"

class TGnrData : public TDbObj {
 public:
  explicit TGnrData(TCustomObjs* aObjs = nullptr);

  // "CREATE GENERATOR " + the quoted name.
  std::string Def() const override;
  // Def with " START WITH n" and " INCREMENT n" where they are not the
  // defaults (0 and 1), as a Firebird 3 server takes them.
  std::string DefWithOptions() const;
  // DROP GENERATOR; up to InterBase 6 (by the collection's server version) a
  // comment and the delete of its catalogue row.
  std::string DropDef() const override;

  // Sequence options of other dialects. Twenty-seven nines mean no maximum;
  // a cache of "0" means no cache.
  const std::string& MaxValue() const { return fMaxValue; }
  void SetMaxValue(const std::string& Value);
  const std::string& Cache() const { return fCache; }
  void SetCache(const std::string& Value);
  bool NoCache() const { return fNoCache; }
  void SetNoCache(bool Value);

 private:
  std::string fMaxValue;
  std::string fCache = "20";
  bool fNoCache = false;

 public:
  std::int32_t Value = 0;  // current value; not read from the catalogue, never written
  std::string MinValue, StartWith, IncrementBy, OwnedBy;
  bool NoMinValue = true;
  bool NoMaxValue = true;
  bool Order = false;
  bool Cycle = false;
  bool Temporary = false;
};

// Comparison passes over generators: create the master's missing ones,
// descriptions of paired ones, drop the target's superfluous ones. With
// aOptions (a Firebird 3 target) a generator is created with its start value
// and step, and a paired one whose step differs gets the master's step; the
// current value is the target's and stays.
void CreateGenerators(const TPassArgs& a, bool aOptions = false);
void AlterGenerators(const TPassArgs& a, bool aOptions = false, bool aStarts = true);
void DropGenerators(const TPassArgs& a);

// The same passes in the form the comparer runs them.
void CreateGenerators(const TPassContext& aComparer);
void AlterGenerators(const TPassContext& aComparer);
void DropGenerators(const TPassContext& aComparer);
