// Installs the object kinds' rules (dbcObjKindRules.cpp) for the model's
// operations; every kind calls it when it makes an object, so that the rules
// are in place wherever objects of a kind exist. Cheap after the first call.
#pragma once

#include "engine/model/dbcClasses.h"

void UseObjectKindRules();

// What a kind's constructor does first: gives the new object its object type
// and class, and puts the kinds' rules in place.
inline void BecomeKind(TDbObj& aObj, TDbObject aType, TKindClass aClass = TKindClass::Other) {
  aObj.SetObjType(aType);
  aObj.SetKindClass(aClass);
  UseObjectKindRules();
}
