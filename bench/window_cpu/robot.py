# A motion loop: the arm swings between two poses, one move queued per timer tick, so that it
# is always moving while it is measured.
class Main(Form):
    swing = 0

    def cycle_timer(self):
        self.swing = 1 - self.swing
        if self.swing:
            self.arm.move_j(35, 0, 20, 0, 60, 0, 25)
        else:
            self.arm.move_j(-30, 10, 10, 0, 70, 0, 25)
