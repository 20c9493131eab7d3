// Installs the object kinds' rules (dbcObjKindRules.cpp) for the model's
// operations; every kind calls it when it makes an object, so that the rules
// are in place wherever objects of a kind exist. Cheap after the first call.
#pragma once

void UseObjectKindRules();
