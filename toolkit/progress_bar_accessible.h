#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// The accessibility factory for our progress bar: assistive technology sees it
// as it sees the toolkit's own bar, a progress bar with its range and position.
// Null for every other object.
QAccessibleInterface* AccessibleProgressBar(const QString& className, QObject* object);
