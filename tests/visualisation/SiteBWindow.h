/*
 * Narrows VisWindowTest to site B: open and openLinked default to its configuration, and siteB()
 * reaches the opened window's form, so open comes first.
 */
#pragma once

#include "VisWindow.h"

#include "siteB/SiteB.h"

namespace kovartest {

// The site B window.
class SiteBWindowTest : public VisWindowTest {
protected:
    frmsceno& open(const vis::SiteConfig& site = vis::siteBConfig()) { return VisWindowTest::open(site); }
    frmsceno& openLinked(const vis::SiteConfig& site = vis::siteBConfig()) { return VisWindowTest::openLinked(site); }
    vis::SiteBForm& siteB() const { return *vis::siteBForm(*window); }
};

} // namespace kovartest
