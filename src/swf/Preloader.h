#pragma once
// The loading loop at the start of the movie.

class CXmlNode;

// Adds the preloader when the root has a Preloader element.
void AddPreloader(CXmlNode *root);
