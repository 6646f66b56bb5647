import QtQuick

// A list with no current row. A plain ListView makes its first row current:
// it keeps that row's delegate alive wherever the list scrolls and glides an
// invisible highlight towards the row's estimated place, which kept a long
// conversation drawing for a minute after the wheel stopped.
ListView {
    currentIndex: -1
    highlightFollowsCurrentItem: false
}
