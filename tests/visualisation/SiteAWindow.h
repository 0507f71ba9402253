/*
 * Narrows VisWindowTest to site A: open and openLinked default to its configuration, and siteA()
 * reaches the opened window's form, so open comes first.
 */
#pragma once

#include "VisWindow.h"

#include "siteA/SiteA.h"

namespace kovartest {

// The site A window.
class SiteAWindowTest : public VisWindowTest {
protected:
    frmsceno& open(const vis::SiteConfig& site = vis::siteAConfig()) { return VisWindowTest::open(site); }
    frmsceno& openLinked(const vis::SiteConfig& site = vis::siteAConfig()) { return VisWindowTest::openLinked(site); }
    vis::SiteAForm& siteA() const { return *vis::siteAForm(*window); }
};

} // namespace kovartest
