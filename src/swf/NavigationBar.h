#pragma once
// The navigation bar below the slide area.

class CXmlNode;

// Adds the bar when the root has a NavButton element.
void AddNavigationBar(CXmlNode *root);
