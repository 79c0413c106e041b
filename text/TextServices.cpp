/*
 * Defines the two shared margin objects, whose class TextServices.h only forward-declares.
 */
#include "text/TextServices.h"

#include "text/PageMarginObject.h"

PageMarginObject gLeftPageMargins;
PageMarginObject gRightPageMargins;
