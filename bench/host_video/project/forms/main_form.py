class MainForm(Form):
    def btnGo_click(self):
        frame = bytes(640 * 480 * 3)
        for i in range(300):
            self.cam.show(frame, width=640, height=480)
