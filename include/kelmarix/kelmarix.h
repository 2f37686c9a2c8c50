// kelmarix/kelmarix.h
// The Kelmarix library: opening classification of chess games in PGN.
//
//   kelmarix::Index index = kelmarix::Index::FromMaster("/usr/share/scid/data/scid.eco");
//   kelmarix::Classifier classifier(index);
//   kelmarix::Result r = classifier.Classify(pgn);   // r.code, r.name, r.ply, r.text
#pragma once

#include "kelmarix/classifier.h"
#include "kelmarix/error.h"
#include "kelmarix/extension.h"
#include "kelmarix/index.h"
#include "kelmarix/stream.h"
#include "kelmarix/version.h"
